/*
 * Checks FromErrno against a table of errno, operation and expected DOS code, one call per row, so
 * a new mapping needs just a new row.
 */
#include "platform/dos/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kelbry::dos {
namespace {

TEST(DosErrorTest, MapsErrnoPerOperation) {
  struct Case {
    int posix_errno;
    IoOp op;
    int code;
  };
  // Rows that share an errno show where the operation decides: ENOENT is file not found on opening
  // but path not found on creating, and EWOULDBLOCK is a lock violation on writing but a sharing
  // violation on opening. EXDEV and EPIPE have no case in FromErrno and cover the fall through to
  // general failure.
  const Case cases[] = {
      {0, IoOp::kRead, kOk},
      {ENOENT, IoOp::kOpen, kFileNotFound},
      {ENOENT, IoOp::kRemove, kFileNotFound},
      {ENOENT, IoOp::kCreate, kPathNotFound},
      {ENOTDIR, IoOp::kOpen, kPathNotFound},
      {ENAMETOOLONG, IoOp::kCreate, kPathNotFound},
      {ELOOP, IoOp::kOpen, kPathNotFound},
      {EMFILE, IoOp::kOpen, kTooManyOpenFiles},
      {ENFILE, IoOp::kCreate, kTooManyOpenFiles},
      {EACCES, IoOp::kOpen, kAccessDenied},
      {EPERM, IoOp::kRemove, kAccessDenied},
      {EISDIR, IoOp::kOpen, kAccessDenied},
      {EISDIR, IoOp::kRead, kAccessDenied},
      {ETXTBSY, IoOp::kOpen, kAccessDenied},
      {EBADF, IoOp::kClose, kInvalidHandle},
      {ENOMEM, IoOp::kOpen, kNotEnoughMemory},
      {EINVAL, IoOp::kOpen, kInvalidAccessCode},
      {EINVAL, IoOp::kSeek, kGeneralFailure},
      {EROFS, IoOp::kCreate, kWriteProtected},
      {EIO, IoOp::kWrite, kWriteFault},
      {EIO, IoOp::kRead, kReadFault},
      {ENOSPC, IoOp::kWrite, kDiskWriteError},
      {EFBIG, IoOp::kWrite, kDiskWriteError},
#ifdef EDQUOT
      {EDQUOT, IoOp::kWrite, kDiskWriteError},
#endif
      {ENOSPC, IoOp::kCreate, kAccessDenied},
      {EAGAIN, IoOp::kRead, kLockViolation},
      {EWOULDBLOCK, IoOp::kWrite, kLockViolation},
      {EWOULDBLOCK, IoOp::kOpen, kSharingViolation},
      {EEXIST, IoOp::kCreate, kFileExists},
      {EXDEV, IoOp::kRemove, kGeneralFailure},
      {EPIPE, IoOp::kWrite, kGeneralFailure},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the message identifies the row; a scoped
    // enum needs the cast to print.
    EXPECT_EQ(FromErrno(c.posix_errno, c.op), c.code)
        << "errno " << c.posix_errno << ", operation " << static_cast<int>(c.op);
  }
}

}  // namespace
}  // namespace kelbry::dos
