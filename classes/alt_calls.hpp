// Alternate call targets: the processor module's record of where an indirect call goes.
#pragma once
#include "core/sdk.hpp"

// Records target as the destination of the call at caller_ea (BADADDR removes the record) and
// queues the call for reanalysis, so that the code reference follows the record.
void set_alt_call(ea_t caller_ea, ea_t target);
// Removes every record that points to target.
void reset_alt_calls(ea_t target);
// Body of the IDC function "reset_alt_calls" (one numeric argument).
error_t idaapi reset_alt_calls_idc(idc_value_t *argv, idc_value_t *res);
