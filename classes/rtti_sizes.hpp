// How big the model's classes are, from the code that makes their objects: `operator new(N)`
// (_Znwj, ??2@YAPAXI@Z) whose result goes straight to a constructor of the class, or gets the
// class's table stored into it (a constructor the compiler inlined). A constructor is a
// function that stores the class's primary table address point into its first argument (the
// first stack argument, or ecx); when it stores several, as a derived class's constructor with
// its base's inlined does, the last one names its class.
#pragma once
#include "classes/rtti_model.hpp"

// Adds to each class of the model the sizes its objects are allocated with. Walks the code
// references to the allocation functions and the data references to the tables' address
// points: the work grows with the code that uses them, not with the classes squared.
void find_allocation_sizes(rtti_model_t *model);
