// Root passes every file mode and may bind every port, so a check of what an ordinary user is
// refused proves nothing when the tests run as root, as CI runs them. RunAsOrdinaryUser runs
// such a check as an ordinary user whoever runs the tests. POSIX only.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

// Runs Check in this process, or, as root, in a child process that has become the user
// "nobody" for good (its groups and its group first, then the user, so it cannot take root
// back), after Owned, the folders the check works in with all below them, were handed to that
// user. The child's failures are printed as they happen and fail the calling test; a skip
// there skips it. Call it last in the test: the test goes on after a skip.
inline void RunAsOrdinaryUser(const std::function<void()>& Check,
                              const std::vector<std::filesystem::path>& Owned = {}) {
  if (::geteuid() != 0) {
    Check();
    return;
  }
  const passwd* Nobody = ::getpwnam("nobody");
  const uid_t Uid = Nobody ? Nobody->pw_uid : 65534;
  const gid_t Gid = Nobody ? Nobody->pw_gid : 65534;
  for (const std::filesystem::path& Folder : Owned) {
    ASSERT_EQ(::lchown(Folder.c_str(), Uid, Gid), 0) << Folder << ": " << std::strerror(errno);
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder))
      ASSERT_EQ(::lchown(Entry.path().c_str(), Uid, Gid), 0) << Entry.path();
  }

  enum : int { Passed = 0, Failed = 1, Skipped = 2, NoUser = 3 };
  std::fflush(nullptr);  // or the child would print what is still buffered a second time
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0) << std::strerror(errno);
  if (Child == 0) {
    int Result = NoUser;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0) {
      std::printf("root cannot become user %u here: %s\n", static_cast<unsigned>(Uid),
                  std::strerror(errno));
    } else if (::setuid(0) == 0) {
      std::printf("user %u could become root again\n", static_cast<unsigned>(Uid));
    } else {
      try {
        Check();
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the check threw: " << E.what();
      } catch (...) {
        ADD_FAILURE() << "the check threw";
      }
      Result = ::testing::Test::HasFailure()  ? Failed
               : ::testing::Test::IsSkipped() ? Skipped
                                              : Passed;
    }
    std::fflush(nullptr);
    ::_exit(Result);  // nothing of the parent's test program runs on in the child
  }

  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0) ASSERT_EQ(errno, EINTR) << std::strerror(errno);
  ASSERT_TRUE(WIFEXITED(Status)) << "the check as user " << Uid << " ended with signal "
                                 << WTERMSIG(Status);
  switch (WEXITSTATUS(Status)) {
    case Passed:
      return;
    case Skipped:
      GTEST_SKIP() << "skipped as user " << Uid << " (the reason is above)";
    case NoUser:
      GTEST_SKIP() << "no ordinary user to run the check as (the reason is above)";
    default:
      FAIL() << "the check failed as user " << Uid << " (its failures are above)";
  }
}
