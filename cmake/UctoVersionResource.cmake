# ucto_add_version_resource(<target>): embeds a version block (FileVersion
# ${UCTO_FILE_VERSION}, FileDescription = build date) into the target's binary.
# The generator mkverres (tools/mkverres) writes the block as a C++ array in a section of its
# own (object library ucto_version_block); the version readers find it in the built file as
# they find it in a Windows executable. A test executable gets it by naming
# ucto_version_block in its LIBS file.
function(ucto_add_version_resource target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:ucto_version_block>)
  add_dependencies(${target} ucto_version_block)
endfunction()
