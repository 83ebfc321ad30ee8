# Runs one fuzz target from a fresh copy of its seeds (libFuzzer adds what it
# finds to the first folder it is given), so every run starts alike.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix=${WORK}.
    ${WORK} ${SEEDS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${rc}); the input that broke it is saved as ${WORK}.crash-*")
endif()
