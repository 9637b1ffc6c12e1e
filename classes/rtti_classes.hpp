// "Classes from RTTI": every class the binary's run-time type information describes becomes
// what a user would build by hand: a class structure named after the class, a table structure
// per virtual table bound to its address point, the class's table pointers typed with them, and
// a class of the class store with its table, the functions its table defines and its parents.
#pragma once
#include "classes/rtti_model.hpp"

// What one run made or found.
struct rtti_summary_t {
  int classes = 0;    // classes recorded in the class store
  int tables = 0;     // table structures built or completed
  int functions = 0;  // functions the classes' tables define
  int sized = 0;      // class structures grown to the size their objects are allocated with
};

// Builds the model's classes into the database. Structures and classes that exist already are
// kept and extended, never overwritten, so a second run changes nothing more. Cancelling the
// wait box keeps what was built so far.
rtti_summary_t build_rtti_classes(const rtti_model_t &model);

// The menu command: reads the Itanium and MSVC information and the sizes the code allocates
// the classes' objects with, builds, prints the skipped records and the summary line.
bool classes_from_rtti();
