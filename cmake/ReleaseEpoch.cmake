# QUILLMERE_RELEASE_EPOCH: the one clock of every archive the build packs (the Debian package,
# the Windows zip), so that the same commit gives the same bytes: SOURCE_DATE_EPOCH when given,
# else the commit's time when the tree is a repository of its own, else 0 (the source archive's
# README says which value its release used). A tree unpacked inside another repository takes
# nothing from that repository's commits.
set(QUILLMERE_RELEASE_EPOCH 0)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLMERE_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
  if(NOT git_failed AND git_top)
    file(REAL_PATH "${git_top}" git_top)
  endif()
  if(NOT git_failed AND git_top STREQUAL source_top)
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      RESULT_VARIABLE git_failed)
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
      set(QUILLMERE_RELEASE_EPOCH ${commit_time})
    endif()
  endif()
endif()
