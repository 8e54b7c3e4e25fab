// Trace ids of the installer, in its range 400-499 of the trace table. Fixed
// once given and never reused: an error report names functions by them.
#pragma once

#include "core/text/trace.h"

namespace zendril::trace {
enum : int {
    MInsBtnClick = 400,
    MUInBtnClick = 401,
    MIFMBtnClick = 402,
    MUFMBtnClick = 403,
    MExtBtnClick = 404,
    UpdateInstallButtons = 405,
    SetShieldMark = 406,
    HandBack = 407,
    RunInstallVerb = 408,
};
}  // namespace zendril::trace
