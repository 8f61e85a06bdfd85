# The manual page's list of fault addresses, from the same table of call sites that the program
# is built with (repair/call_sites.def), read here when the build is configured; no program has
# to run on the build machine. Sets
#   hof_fault_addresses        the list for the manual page: for each site, in the table's
#                              order, ".TP 12", ".B SEGMENT:OFFSET" and its step
#   hof_address_<name>         the address of the site site::<name>, such as EC4E:1796
# A line of the table that looks like an entry but does not have the entry's exact form stops
# the configuration, so that the manual page cannot leave out a site that the program has.
set(hof_call_sites_file "${CMAKE_CURRENT_LIST_DIR}/call_sites.def")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${hof_call_sites_file}")
file(STRINGS "${hof_call_sites_file}" hof_call_site_lines REGEX "^[ \t]*HOF_")

set(hof_code_segment "")
set(hof_fault_addresses "")
foreach(line IN LISTS hof_call_site_lines)
  if(line MATCHES "^HOF_CODE_SEGMENT\\(0x([0-9A-F][0-9A-F][0-9A-F][0-9A-F])\\)$")
    set(hof_code_segment "${CMAKE_MATCH_1}")
  elseif(line MATCHES
         "^HOF_CALL_SITE\\((k[A-Za-z0-9]+), 0x([0-9A-F][0-9A-F][0-9A-F][0-9A-F]), \"([A-Za-z][^\"\\\\]*)\"\\)$")
    if(hof_code_segment STREQUAL "")
      message(FATAL_ERROR "${hof_call_sites_file}: a call site before HOF_CODE_SEGMENT")
    endif()
    set(hof_address "${hof_code_segment}:${CMAKE_MATCH_2}")
    set(hof_address_${CMAKE_MATCH_1} "${hof_address}")
    string(APPEND hof_fault_addresses ".TP 12\n.B ${hof_address}\n${CMAKE_MATCH_3}\n")
  else()
    message(FATAL_ERROR "${hof_call_sites_file}: not an entry of the table: ${line}")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" hof_fault_addresses "${hof_fault_addresses}")
