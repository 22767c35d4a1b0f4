# Makes a gzipped manual page from a program's own --help text with help2man. For pelmora-cli
# the line "@COMMANDS@" of the include file becomes each command's --help text, so every
# option of every command is in the page.
# Arguments: HELP2MAN, PROGRAM, NAME (the one-line description), VERSION (as --version shows
# it), INCLUDE (a help2man include file), OUTPUT (the .1.gz to write).
cmake_minimum_required(VERSION 3.25)

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(page_name "${OUTPUT}" NAME_WLE)  # pelmora-cli.1
get_filename_component(program_name "${PROGRAM}" NAME)
set(include_file "${output_dir}/${page_name}.h2m")
file(READ "${INCLUDE}" include_text)

# Text as roff shows it as written: no backslash escapes, no requests, minus signs.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(run_help out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(include_text MATCHES "@COMMANDS@")
  run_help(usage)
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" command_lines "${usage}")
  set(roff "")
  set(shown_options "")
  foreach(line IN LISTS command_lines)
    string(STRIP "${line}" command)
    run_help(text ${command})
    string(APPEND roff ".SS ${command}\n")
    # A block of options shared with an earlier command is named, not repeated.
    string(FIND "${text}" "\n" first_end)
    string(SUBSTRING "${text}" ${first_end} -1 options)
    list(FIND shown_options "${options}" earlier)
    string(REPLACE "\n" ";" lines "${text}")
    foreach(help_line IN LISTS lines)
      if(help_line MATCHES "^Usage: (.*)$")
        as_roff("${CMAKE_MATCH_1}" usage_line)
        string(APPEND roff ".B ${usage_line}\n")
        if(NOT earlier EQUAL -1)
          list(GET shown_options_commands ${earlier} earlier_command)
          string(APPEND roff ".PP\nThe options of \\fB${earlier_command}\\fR.\n")
          break()
        endif()
      elseif(help_line MATCHES "^  (-.*[^ ])  +([^ ].*)$")
        as_roff("${CMAKE_MATCH_1}" option)
        as_roff("${CMAKE_MATCH_2}" meaning)
        string(APPEND roff ".TP\n.B ${option}\n${meaning}\n")
      elseif(NOT help_line STREQUAL "")
        as_roff("${help_line}" paragraph)
        string(APPEND roff ".PP\n${paragraph}\n")
      endif()
    endforeach()
    if(earlier EQUAL -1 AND NOT options STREQUAL "\n")
      list(APPEND shown_options "${options}")
      list(APPEND shown_options_commands ${command})
    endif()
  endforeach()
  string(REPLACE "@COMMANDS@" "${roff}" include_text "${include_text}")
endif()
file(WRITE "${include_file}" "${include_text}")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}"
          "--version-string=${program_name} ${VERSION}" "--include=${include_file}"
          "--output=${output_dir}/${page_name}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
# Debian wants manual pages compressed, without a name or time stamp in the gzip header.
execute_process(COMMAND gzip -9n -c "${output_dir}/${page_name}" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${page_name}")
endif()
