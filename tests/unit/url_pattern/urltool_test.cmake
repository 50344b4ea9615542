# Runs urltool over a table of command lines and checks exit codes and output.
#   cmake -DURLTOOL=<path> [-DEMULATOR=<wine64>] -P urltool_test.cmake
#
# A row: name, expected exit code, a regular expression the whole standard output must match
# ("" for none expected), then the arguments. Errors must say something on standard error.

cmake_minimum_required(VERSION 3.25)

set(rows
  "parse_absolute|0|^{\n  \"href\": \"https://u:p@hub.talvoro.it/b\\?x#y\",\n  \"origin\": \"https://hub.talvoro.it\",\n  \"protocol\": \"https:\",\n  \"username\": \"u\",\n  \"password\": \"p\",\n  \"host\": \"hub.talvoro.it\",\n  \"hostname\": \"hub.talvoro.it\",\n  \"port\": \"\",\n  \"pathname\": \"/b\",\n  \"search\": \"\\?x\",\n  \"hash\": \"#y\"\n}\n$|parse|https://u:p@HUB.talvoro.it:443/a/../b?x#y"
  "parse_with_base|0|\"href\": \"https://example.com/dir/page\"|parse|page|https://example.com/dir/index.html"
  "parse_port_kept|0|\"port\": \"8443\"|parse|https://example.com:8443/"
  "parse_opaque_origin|0|\"origin\": \"null\"|parse|data:text/plain,hi"
  "parse_relative_without_base|2||parse|/relative"
  "parse_invalid_base|2||parse|x|not a url"
  "parse_invalid_host|2||parse|https://exa mple.com/"
  "match_hub_page|0|^true\n$|match|https://hub.talvoro.it/*|https://hub.talvoro.it/dashboard-login/?a=1#b"
  "match_plain_http|0|^false\n$|match|https://hub.talvoro.it/*|http://hub.talvoro.it/"
  "match_sub_domain|0|^false\n$|match|https://hub.talvoro.it/*|https://x.hub.talvoro.it/"
  "match_other_port|0|^false\n$|match|https://hub.talvoro.it/*|https://hub.talvoro.it:8443/"
  "match_unparsable_address|0|^false\n$|match|https://hub.talvoro.it/*|not a url"
  "match_named_group|0|^true\n$|match|https://example.com/:id(\\d+)|https://example.com/42"
  "match_invalid_regexp|2||match|https://example.com/(\\m)|https://example.com/"
  "match_relative_pattern|2||match|/path/*|https://example.com/path/x"
  "no_command|2||"
  "unknown_command|2||frobnicate|x"
  "match_missing_url|2||match|https://example.com/*"
)

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(POP_FRONT fields name expected_rc expected_out)
  execute_process(COMMAND ${EMULATOR} ${URLTOOL} ${fields}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(NOT rc STREQUAL expected_rc)
    set(problem "exit code ${rc}, expected ${expected_rc}")
  elseif(NOT expected_out STREQUAL "" AND NOT out MATCHES "${expected_out}")
    set(problem "output does not match ${expected_out}")
  elseif(expected_out STREQUAL "" AND NOT out STREQUAL "")
    set(problem "unexpected output")
  elseif(NOT expected_rc STREQUAL "0" AND err STREQUAL "")
    set(problem "no message on standard error")
  endif()
  if(problem)
    math(EXPR failures "${failures} + 1")
    message("FAIL ${name}: ${problem}\n  stdout: ${out}\n  stderr: ${err}")
  else()
    message("ok   ${name}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} urltool row(s) failed")
endif()
