// Tests of what permissions stop. They stop no one as root, and CI runs as
// root, so there the case runs again in a child of this program that has
// dropped to the plain user nobody (setpriv, as the installer's tests do):
//
//   TEST(Suite, Name) {
//       if (testing::RanAsPlainUser())
//           return;
//       ... the case, as a plain user ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zendril::testing {

inline constexpr const char* kAsPlainUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// False for a plain user: the caller runs the case itself. As root the
// current case runs as nobody in a child and must pass there (a skip fails
// too); true then, and the caller returns.
inline bool RanAsPlainUser() {
    if (::geteuid() != 0)
        return false;
    if (std::getenv("ZENDRIL_PLAIN_USER_CHILD")) {
        ADD_FAILURE() << "setpriv left this process root";
        return true;
    }
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string command = "ZENDRIL_PLAIN_USER_CHILD=1 " + std::string(kAsPlainUser) + "'" +
                                self + "' --gtest_filter=" + name + " --gtest_color=no 2>&1";
    std::string output;
    if (FILE* child = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, child)) > 0) output.append(buffer, got);
        EXPECT_EQ(::pclose(child), 0) << output;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return true;
}

}  // namespace zendril::testing
