# Runs one harness for a bounded number of inputs on a fresh copy of its seed corpus, so that
# the committed corpus never changes. A fixed seed makes the run the same each time; any crash,
# leak, sanitizer report or broken invariant makes libFuzzer exit non-zero and fails the test.
foreach(variable FUZZER CORPUS WORK RUNS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_fuzzer.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(COPY "${CORPUS}/" DESTINATION "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -max_len=4096 -seed=1 -timeout=300
          -artifact_prefix=${WORK}/artifacts/ -print_final_stats=1 "${WORK}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is in ${WORK}/artifacts")
endif()
