# QUILLMERE_RELEASE_EPOCH: the one clock of every archive the build packs (the Debian package,
# the Windows zip), so that the same commit gives the same bytes: SOURCE_DATE_EPOCH when given,
# else the commit's time, else 0 for a tree without git (the source archive's README says which
# value its release used).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLMERE_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE QUILLMERE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE git_failed)
  if(git_failed OR NOT QUILLMERE_RELEASE_EPOCH MATCHES "^[0-9]+$")
    set(QUILLMERE_RELEASE_EPOCH 0)
  endif()
endif()
