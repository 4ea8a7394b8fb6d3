# One resolve of the bundled site by the Win32 tessaly-host, under Wine: it
# must exit with 0 and print exactly the file's result line.
# Usage: cmake -DEMULATOR=wine -DPROGRAM=.../tessaly-host.exe -P tessaly_host_smoke.cmake
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} resolve
          "https://www.tessaly.com/en-us/download/details.aspx?id=1001"
  INPUT_FILE ${CMAKE_CURRENT_LIST_FILE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
set(expected "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "tessaly-host.exe resolve: status ${status}\nout:\n${out}\nerr:\n${err}")
endif()
