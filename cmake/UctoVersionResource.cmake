# ucto_add_version_resource(<target>): embeds a version block (FileVersion
# ${UCTO_FILE_VERSION}, FileDescription = build date) into the target's binary.
# Filled in together with the version-resource writer of the platform layer.
function(ucto_add_version_resource target)
endfunction()
