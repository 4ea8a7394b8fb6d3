# The Win32 tessaly-host under Wine, with everything that needs no network
# (tessaly_host_wine_test.py has --http): the bundled site found from the
# program's own folder, results alone on standard output, LF line ends, the
# exit statuses, --json, a usage error, diagnose, a browser's capture as
# the site, and check against a recording.
# Usage: cmake -DEMULATOR=wine -DPROGRAM=.../tessaly-host.exe -P tessaly_host_smoke.cmake
set(link "https://www.tessaly.com/en-us/download/details.aspx?id=")
set(file1001 "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0")

# tessaly_host_run(<status> <out> <err> ARGS...): runs the program with ARGS.
function(tessaly_host_run status_var out_var err_var)
  execute_process(
    COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    INPUT_FILE ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  # No CR LF to undo: both streams end their lines in LF, as natively.
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

function(tessaly_host_fail what status out err)
  message(FATAL_ERROR "tessaly-host.exe ${what}: status ${status}\nout:\n${out}\nerr:\n${err}")
endfunction()

# A link that gives its file, with the log on standard error only.
tessaly_host_run(status out err resolve -v "${link}1001")
if(NOT status EQUAL 0 OR NOT out STREQUAL "${file1001}\n" OR NOT err MATCHES "log: Plugin tessaly")
  tessaly_host_fail("resolve -v 1001" "${status}" "${out}" "${err}")
endif()

# A missing page: its result line, 1, and one note.
tessaly_host_run(status out err resolve "${link}1004")
if(NOT status EQUAL 1 OR NOT out STREQUAL "%notfound%\n"
   OR NOT err MATCHES "^tessaly-host: no file link for [^\n]*\n$")
  tessaly_host_fail("resolve 1004" "${status}" "${out}" "${err}")
endif()

# One JSON object per link.
tessaly_host_run(status out err resolve --json "${link}1001")
string(JSON resolved ERROR_VARIABLE json_error GET "${out}" resolved)
string(JSON result ERROR_VARIABLE json_error GET "${out}" results 0)
if(NOT status EQUAL 0 OR json_error OR NOT resolved STREQUAL "ON" OR NOT result STREQUAL "${file1001}")
  tessaly_host_fail("resolve --json 1001" "${status}" "${out}" "${err}")
endif()

# An option that does not apply: a usage error, before anything is loaded.
tessaly_host_run(status out err about --http)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "--http does not apply to about")
  tessaly_host_fail("about --http" "${status}" "${out}" "${err}")
endif()

# diagnose: every marker of the pages, and the stop line last.
tessaly_host_run(status out err diagnose "${link}1004")
if(NOT status EQUAL 1 OR NOT out MATCHES "  not-found      found          line 10, column 23"
   OR NOT out MATCHES "1004: details page: the site's not-found text `[^`]*` at line 10: the page does not exist\n$")
  tessaly_host_fail("diagnose 1004" "${status}" "${out}" "${err}")
endif()

# A browser's capture as the site: a redirect, then a body in base64 ("the
# page you requested cannot be found").
get_filename_component(capture_dir ${PROGRAM} DIRECTORY)
set(capture ${capture_dir}/smoke-capture.har)
file(WRITE ${capture} "{\"log\": {\"entries\": [
  {\"request\": {\"url\": \"${link}9001\"}, \"response\": {\"status\": 301, \"headers\": [],
   \"redirectURL\": \"/en-us/download/details.aspx?id=9002\", \"content\": {\"size\": -1}}},
  {\"request\": {\"url\": \"${link}9002\"}, \"response\": {\"status\": 200, \"headers\": [],
   \"content\": {\"encoding\": \"base64\",
   \"text\": \"dGhlIHBhZ2UgeW91IHJlcXVlc3RlZCBjYW5ub3QgYmUgZm91bmQ=\"}}}]}}")
tessaly_host_run(status out err resolve -v --site ${capture} "${link}9001")
file(REMOVE ${capture})
if(NOT status EQUAL 1 OR NOT out STREQUAL "%notfound%\n"
   OR NOT err MATCHES "final address [^\n]*details.aspx.id=9002")
  tessaly_host_fail("resolve --site capture.har" "${status}" "${out}" "${err}")
endif()

# check: the bundled site against its own recording changes nothing, and a
# recording that does not read is a usage error naming it.
set(recording ${capture_dir}/smoke-recording)
file(REMOVE_RECURSE ${recording})
tessaly_host_run(status out err resolve --record ${recording} "${link}1003")
tessaly_host_run(status out err check --against ${recording}/manifest.txt)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  file(REMOVE_RECURSE ${recording})
  tessaly_host_fail("check --against its own recording" "${status}" "${out}" "${err}")
endif()
tessaly_host_run(status out err check --against ${recording}/missing.txt)
file(REMOVE_RECURSE ${recording})
if(NOT status EQUAL 2 OR NOT out STREQUAL ""
   OR NOT err MATCHES "the recording does not read: [^\n]*missing.txt")
  tessaly_host_fail("check --against a missing recording" "${status}" "${out}" "${err}")
endif()
