/*
 * Turns errno values into refusals through stateless mappings; the one for locks settles the
 * numbers that mean something else for a lock and hands the rest to the one for file operations.
 */
#include "host/posix/errno_table.h"

#include <cerrno>

namespace hof {

FileRefusal refusal_of_errno(int error) {
  switch (error) {
    case 0:
      return FileRefusal::none;
    case ENOENT:
      return FileRefusal::not_found;
    case ENOTDIR:
      return FileRefusal::path_not_found;
    case EEXIST:
      return FileRefusal::exists;
    case EMFILE:
    case ENFILE:
      return FileRefusal::no_free_handle;
    case EACCES:
    case EPERM:
    case EISDIR:
    // A file (or a directory entry) too large for the program's file offsets or numbers: it is
    // there, but cannot be reached this way.
    case EOVERFLOW:
      return FileRefusal::access_denied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
      return FileRefusal::locked;
    case EROFS:
      return FileRefusal::write_protected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileRefusal::no_room;
    case EIO:
      return FileRefusal::device_error;
    case ENXIO:
    case ENODEV:
      return FileRefusal::no_device;
    case ENOMEM:
      return FileRefusal::no_memory;
    default:
      return FileRefusal::other;
  }
}

FileRefusal refusal_of_lock_errno(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // Must be caught before the fallback, which would report access_denied for it.
    case EACCES:
    case ENOLCK:
      return FileRefusal::locked;
    // On none, PosixFileSystem::lock goes on from the fcntl lock to flock; through
    // refusal_of_errno, EINVAL would become other and end the attempt there.
    case EINVAL:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
      return FileRefusal::none;
    default:
      return refusal_of_errno(error);
  }
}

StartFailure start_failure_of_errno(int error) {
  // Needs its own test: 0 is not ENOMEM, so the next line would make it other.
  if (error == 0) return StartFailure::none;
  return error == ENOMEM ? StartFailure::no_memory : StartFailure::other;
}

}  // namespace hof
