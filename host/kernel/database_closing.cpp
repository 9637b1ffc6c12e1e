// The announcement that the current database is about to close.
#include "kernel/database_closing.hpp"

#include "kernel/database.hpp"

namespace {
// A plain pointer: constant-initialised, so it is usable before and after every static object.
void (*closing_handler)() = nullptr;
}  // namespace

void set_database_closing_handler(void (*handler)()) { closing_handler = handler; }

void (*database_closing_handler())() { return closing_handler; }

void announce_database_closing() {
  if (closing_handler != nullptr) closing_handler();
}

void retire_database(std::unique_ptr<database> previous) {
  if (previous == nullptr || closing_handler == nullptr) return;
  std::unique_ptr<database> installed = swap_database(std::move(previous));
  announce_database_closing();
  swap_database(std::move(installed));
}
