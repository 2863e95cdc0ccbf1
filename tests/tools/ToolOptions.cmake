# A tool asked for its usage, and a tool given an option it does not know, each run in an empty
# folder of its own: with --help the tool prints its usage and ends with status 0; with an unknown
# option, otherwise a command that would write into that folder, it prints its usage, names the
# option and ends with status 2. Neither run writes anything.
#
#   cmake -DTOOL=<program and leading arguments> -DARGS=<the rest of a writing command>
#         -DSCRATCH=<folder> -P ToolOptions.cmake
#
# with "|" between the arguments of TOOL and of ARGS.

string(REPLACE "|" ";" TOOL "${TOOL}")
string(REPLACE "|" ";" ARGS "${ARGS}")

# Runs the tool with the arguments in a new empty folder under SCRATCH; fails the test unless it
# ends with the status, its output (standard or error) matches the pattern, and the folder stays
# empty.
function(expect_run name status stream pattern)
  set(folder ${SCRATCH}/${name})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL status)
    message(FATAL_ERROR "${name}: status ${result}, not ${status}\n${out}${err}")
  endif()
  if(NOT "${${stream}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: no \"${pattern}\" in its ${stream}:\n${out}${err}")
  endif()
  file(GLOB_RECURSE written LIST_DIRECTORIES true ${folder}/*)
  if(written)
    message(FATAL_ERROR "${name}: wrote ${written}")
  endif()
endfunction()

expect_run(help 0 out "^usage: " --help)
expect_run(unknown 2 err "^usage: .*--no-such-option" --no-such-option ${ARGS})
