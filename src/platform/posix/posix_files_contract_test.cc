/*
 * Instantiates the shared, typed file adapter contract suite for PosixFiles, wrapped in a
 * DiskTree.
 */
#include "platform/posix/posix_files.h"
#include "testing/file_adapter_contract.h"

namespace kelbry::testing {
namespace {

using PosixTree = DiskTree<PosixFiles, true, true>;
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileAdapterContract, PosixTree);

}  // namespace
}  // namespace kelbry::testing
