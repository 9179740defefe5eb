// The COM identifiers the services use, defined here: the system's uuid
// library keeps every identifier it knows in one object, and linking it
// for these five would add some 80 KB to each program.
#pragma once

#include <guiddef.h>

namespace velmora::com_ids {

constexpr GUID kNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID kDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace velmora::com_ids
