#pragma once

namespace veltrano_test {

/**
 * Puts this test program on a network of its own before its first test: a new network namespace with its
 * loopback up, so the fixed ports it uses (port-check servers, local check ports) are never held by
 * another test program on the machine. Root gets a network namespace alone; others a user namespace with
 * it, where the system allows one; failing both, the program keeps the machine's network and says so.
 * Call once from a static initialiser of the test file (before RUN_ALL_TESTS starts any thread):
 *   const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();
 */
bool usePrivateNetwork();

}  // namespace veltrano_test
