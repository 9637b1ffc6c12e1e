// The plug-in's one seam to its host: every host header the plug-in uses is included here,
// so a port to another host replaces this file and nothing else.
#pragma once
#include <auto.hpp>
#include <bytes.hpp>
#include <funcs.hpp>
#include <graph.hpp>
#include <hexrays.hpp>
#include <ida.hpp>
#include <kernwin.hpp>
#include <loader.hpp>
#include <name.hpp>
#include <netnode.hpp>
#include <pro.hpp>
#include <segment.hpp>
#include <struct.hpp>
#include <typeinf.hpp>
#include <ua.hpp>
#include <xref.hpp>
