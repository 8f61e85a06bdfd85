#include "host/posix/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace hof {
namespace {

// Each error number of the host becomes its refusal; one without a kind of its own is other.
TEST(ErrnoTranslation, FileRefusals) {
  struct Case {
    int error;
    FileRefusal refusal;
  };
  const Case cases[] = {
      {0, FileRefusal::none},
      {ENOENT, FileRefusal::not_found},
      {ENOTDIR, FileRefusal::path_not_found},
      {EEXIST, FileRefusal::exists},
      {EMFILE, FileRefusal::no_free_handle},
      {ENFILE, FileRefusal::no_free_handle},
      {EACCES, FileRefusal::access_denied},
      {EPERM, FileRefusal::access_denied},
      {EISDIR, FileRefusal::access_denied},
      {EOVERFLOW, FileRefusal::access_denied},
      {ETXTBSY, FileRefusal::locked},
      {EBUSY, FileRefusal::locked},
      {EAGAIN, FileRefusal::locked},
      {EWOULDBLOCK, FileRefusal::locked},
      {EROFS, FileRefusal::write_protected},
      {ENOSPC, FileRefusal::no_room},
      {EDQUOT, FileRefusal::no_room},
      {EFBIG, FileRefusal::no_room},
      {EIO, FileRefusal::device_error},
      {ENXIO, FileRefusal::no_device},
      {ENODEV, FileRefusal::no_device},
      {ENOMEM, FileRefusal::no_memory},
      {ELOOP, FileRefusal::other},
      {ENAMETOOLONG, FileRefusal::other},
      {EINVAL, FileRefusal::other},
      {EBADF, FileRefusal::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_of_errno(c.error), c.refusal) << "errno " << c.error;
  }
}

// A lock held elsewhere, or one that cannot be had, is locked; a file or a host without that kind
// of lock is no refusal; anything else is as for any other file operation.
TEST(ErrnoTranslation, LockRefusals) {
  struct Case {
    int error;
    FileRefusal refusal;
  };
  const Case cases[] = {
      {EAGAIN, FileRefusal::locked},    {EWOULDBLOCK, FileRefusal::locked},
      {EACCES, FileRefusal::locked},    {ENOLCK, FileRefusal::locked},
      {EINVAL, FileRefusal::none},      {EOPNOTSUPP, FileRefusal::none},
      {ENOTSUP, FileRefusal::none},     {ENOSYS, FileRefusal::none},
      {EIO, FileRefusal::device_error}, {EBADF, FileRefusal::other},
      {ENOMEM, FileRefusal::no_memory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_of_lock_errno(c.error), c.refusal) << "errno " << c.error;
  }
}

// Only a lack of memory is no_memory when a program cannot be started; a process limit is not.
TEST(ErrnoTranslation, StartFailures) {
  struct Case {
    int error;
    StartFailure failure;
  };
  const Case cases[] = {
      {0, StartFailure::none},       {ENOMEM, StartFailure::no_memory},
      {EAGAIN, StartFailure::other}, {ENOENT, StartFailure::other},
      {EACCES, StartFailure::other}, {ENOEXEC, StartFailure::other},
      {E2BIG, StartFailure::other},  {ETXTBSY, StartFailure::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start_failure_of_errno(c.error), c.failure) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace hof
