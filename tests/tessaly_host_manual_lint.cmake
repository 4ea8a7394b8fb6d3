# tessaly-host(1) through mandoc's lint: no message of any level, style
# included, and the status that says so.
#   cmake -DMANDOC=mandoc -DPAGE=tessaly-host.1 -P tessaly_host_manual_lint.cmake
execute_process(COMMAND ${MANDOC} -T lint -W style ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint ${PAGE}: status ${status}\n${out}${err}")
endif()
