// The type_info-shaped object that the handler's target-type operation
// returns.
#include "core/route_handler.h"

namespace tsb::msabi {

namespace {

/// The one operation of the type_info table (its deleting destructor); the
/// object is static and never destroyed, so it does nothing.
void* KeepTypeInfo(void* self, unsigned /*flags*/) noexcept {
  return self;
}

using TableEntry = void* (*)(void*, unsigned) noexcept;
const TableEntry kTypeInfoTable[1] = {&KeepTypeInfo};

// The decorated name of a class tsb::RouteCallable in that library's naming
// scheme; no type of the host has it.
TypeInfoLayout gHandlerTypeInfo = {kTypeInfoTable, nullptr, ".?AVRouteCallable@tsb@@"};

}  // namespace

const void* HandlerTypeInfo() noexcept {
  return &gHandlerTypeInfo;
}

}  // namespace tsb::msabi
