# How ctest runs a GoogleTest binary.
#
# Normally each test is a ctest test of its own (gtest_discover_tests). A
# sanitized test binary costs about two seconds of processor time to start
# (its sanitizer metadata is hundreds of megabytes of relocated data), which
# over hundreds of one-test processes outweighs the tests themselves; there
# the binary runs as ORVALEN_TEST_SHARDS processes, each a GoogleTest shard of
# the whole list. The tests keep no state from one to the next that another
# could see (they pass in one process), and a failing shard prints the
# names of its failed tests.
set(ORVALEN_TEST_SHARDS_DEFAULT 0)
if(ORVALEN_SANITIZE)
  set(ORVALEN_TEST_SHARDS_DEFAULT 16)
endif()
set(ORVALEN_TEST_SHARDS ${ORVALEN_TEST_SHARDS_DEFAULT} CACHE STRING
    "Run each test binary as this many GoogleTest shards under ctest (0: one ctest test per test)")

function(orvalen_register_gtests target)
  if(ORVALEN_TEST_SHARDS GREATER 0)
    math(EXPR last "${ORVALEN_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${target}.shard-${i}-of-${ORVALEN_TEST_SHARDS} COMMAND ${target})
      set_tests_properties(${target}.shard-${i}-of-${ORVALEN_TEST_SHARDS} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ORVALEN_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
