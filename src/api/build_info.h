#pragma once
// What this build is: its version and the build number the back end compares its offers with.
// Both are set when the build is configured (see the top-level CMakeLists.txt).

#include <QString>

namespace BuildInfo {
QString version();      // "0.1.0"
QString buildNumber();  // "1000"; empty only when a build was configured without one
}  // namespace BuildInfo
