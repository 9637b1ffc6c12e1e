// The pseudocode commands' tests build their databases with the plug-in tests' shared fixture.
#pragma once
#include "support/plugin_fixture.hpp"
