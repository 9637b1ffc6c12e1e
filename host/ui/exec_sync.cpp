// Main-thread execution: the host has one thread, so a request runs at once, whatever the
// access it asks for.
#include "kernwin.hpp"

int execute_sync(exec_request_t &req, int reqf) { return req.execute(); }
