# What the output of a test that works never shows, whatever its exit status:
# a crash report (the project's own, Wine's and its debugger's), a failed
# assertion of the C run-time or of GoogleTest (also in the output of a child
# program the test starts). Every registered test fails on these
# (halvex_guard_test); the test env_testguards checks that none lacks them.
set(HALVEX_TEST_FAILURE_OUTPUT
  "Unhandled exception"
  "wine: Unhandled "
  "Assertion failed"
  ": Failure[^A-Za-z0-9_]")
