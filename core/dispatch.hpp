// The decompiler event callback: the passes that run on every decompiled function, and the
// keys, popup items and double click of pseudocode views.
#pragma once
#include "core/sdk.hpp"

int idaapi decompiler_event_callback(void *ud, hexrays_event_t event, va_list va);
