# The tool configuration folder "conf" (template zuvo.ini, boot script
# Zuvo.conf and the ICE firmware it names) is looked up beside the running
# executable. morvid_copy_conf(<target>) places a copy of the repository's
# conf/ beside the target's executable after every build of the target, so
# every host and test program finds it as a user's installation would.
set(MORVID_CONF_DIR ${CMAKE_SOURCE_DIR}/conf)
file(GLOB MORVID_CONF_FILES CONFIGURE_DEPENDS ${MORVID_CONF_DIR}/*)

function(morvid_copy_conf target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${MORVID_CONF_DIR} $<TARGET_FILE_DIR:${target}>/conf
    COMMENT "conf/ beside ${target}"
    VERBATIM)
endfunction()
