// The class store, kept in the database: the ordered class list in the netnode "$ classes"
// (alt values, tag 'A': index -1 holds the count N, indices 0..N-1 the class structures' ids
// plus 1, so an absent entry reads as BADADDR), and one record per class in the blob 'm' of
// the class structure's own netnode. Records read once stay in a cache of 1280 for the rest
// of the run; pointers to them stay valid until the plug-in terminates.
#pragma once
#include <functional>

#include "classes/class_info.hpp"

constexpr size_t classes_cache_capacity = 1280;

// Opens the netnode of the class list, creating it when the database has none.
void open_classes_node();
// Empties the cache and forgets the class list's netnode (until open_classes_node).
void reset_classes();

// The record of the class structure `id`, read from the database on first use. nullptr when
// the structure has no readable record, or when the cache is full.
class_info_t *find_class(tid_t id);
// Whether find_class(id) may give a record: the record is cached, or the cache has room.
// False means find_class gives nullptr, whatever is stored.
bool class_cache_can_hold(tid_t id);
// Writes the record's blob. False (the stored blob unchanged) when the record cannot be
// stored: no structure id, or a list longer than a stored count can say.
bool save_class(const class_info_t *ci);
// Changes the record of class `id` and stores it: the cached record when it is in the cache,
// else the stored one, read, changed and written back without taking a place in the cache (so
// a command over every class of a large program is not bound by the cache's size). False when
// the class has no readable record or the changed record cannot be stored.
bool edit_class(tid_t id, const std::function<void(class_info_t *ci)> &change);
// Makes the structure a class: a new record (no table, functions or parents) at the end of
// the list. A class already there is left as it is. BADADDR when `id` is no structure.
tid_t add_class(tid_t id);
// add_class and edit_class in one: a new class gets the record `change` makes of an empty one,
// a class already there has its record changed; either way the record is written once. False
// when `id` is no structure or the record cannot be stored (a new class is then listed with an
// empty record, as add_class leaves it).
bool add_class_with(tid_t id, const std::function<void(class_info_t *ci)> &change);
// Puts `id` at list position `position`; -1 or any position past the end appends.
void insert_class_at(tid_t id, uval_t position);

// Walking the class list by position; -1 (all bits set) means none.
uval_t class_count();
uval_t first_class_index();
uval_t last_class_index();
uval_t next_class_index(uval_t index);
tid_t class_struc_at(uval_t index);  // BADADDR for -1 and for an empty entry
