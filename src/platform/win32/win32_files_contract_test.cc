#include "platform/win32/win32_files.h"
#include "testing/file_adapter_contract.h"

namespace kelbry::testing {
namespace {

// Windows follows links itself; its Pin holds nothing open yet, so that
// no node's open of a host file is refused.
using Win32Tree = DiskTree<Win32Files, false, false>;
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileAdapterContract, Win32Tree);

}  // namespace
}  // namespace kelbry::testing
