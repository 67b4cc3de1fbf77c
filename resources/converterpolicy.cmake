# The converter's policy: the system's ImageMagick policy with the size limits raised to what a
# 200-megapixel phone photo (12240x16320, either way up) needs, more coders refused (below), and every
# other rule (the coders and paths it refuses, memory and map limits) kept as the system has them.
#
# The converter reads every policy.xml on its configuration path, its own folder first. Rights combine (a
# refusal in any file holds), but a resource limit comes from the first file that names it: these values
# replace the system's, whether higher or lower.
#   width, height: the photo's 16,320 pixels, rounded up to the next thousand (the unit of the system's 16KP);
#   area: its 199.8 megapixels;
#   disk: its pixel cache (8 bytes a pixel, 1.6 GB), which does not fit the memory limit, is counted twice
#         while the photo is read (measured: 3,196,108,800 bytes is refused, one byte more accepted).
set(QUILLMOOR_CONVERTER_LIMITS width=17KP height=17KP area=200MP disk=3200MB)
# Coders the converter is refused, whatever the system allows: HEIF pictures are read by the program's own
# decoder alone, and a photo converter needs no scripts (MSL, MVG), text pages, web addresses, nor the
# formats read through other programs (delegates: PostScript, PDF, SVG, video...). The run also exposes
# only the coder modules it needs; these rules hold should another module be found.
set(QUILLMOOR_CONVERTER_DENIED_CODERS
    HEIC HEIF AVIF MSL MVG TEXT TXT URL HTTP HTTPS FTP FILE EPHEMERAL MPR MSVG SVG SVGZ PS PS2 PS3 EPS EPSF EPSI
    EPI EPT PDF PDFA AI XPS PCL SHOW WIN X VID VIDEO MPEG MP4 DOT GV DJVU WMF EMF INLINE)

# Writes the system policy `source` with the raised limits to `destination` (rewritten only when it changes).
function(quillmoor_write_converter_policy source destination)
    file(READ "${source}" policy)
    # The comments hold example rules that must not be taken for real ones. A comment ends at the first
    # "-->", as the converter reads it, even when it holds another "<!--".
    string(REGEX REPLACE "<!--([^-]|-[^-]|--[^>])*-->" "" policy "${policy}")
    set(raised "")
    foreach(limit IN LISTS QUILLMOOR_CONVERTER_LIMITS)
        string(REPLACE "=" ";" pair "${limit}")
        list(GET pair 0 name)
        list(GET pair 1 value)
        string(REGEX REPLACE "\n[ \t]*<policy[^>]*\"resource\"[^>]*\"${name}\"[^>]*>" "" policy "${policy}")
        string(APPEND raised "\n  <policy domain=\"resource\" name=\"${name}\" value=\"${value}\"/>")
    endforeach()
    # The run names its own folder as the converter's temporary folder; a system rule must not name another.
    string(REGEX REPLACE "\n[ \t]*<policy[^>]*\"resource\"[^>]*\"temporary-path\"[^>]*>" "" policy "${policy}")
    foreach(coder IN LISTS QUILLMOOR_CONVERTER_DENIED_CODERS)
        string(APPEND raised "\n  <policy domain=\"coder\" rights=\"none\" pattern=\"${coder}\"/>")
    endforeach()
    string(FIND "${policy}" "<policymap>" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${source} holds no <policymap>")
    endif()
    string(REPLACE "<policymap>" "<policymap>${raised}" policy "${policy}")
    string(REGEX REPLACE "\n[ \t]*(\n[ \t]*)*\n" "\n" policy "${policy}")
    file(WRITE "${destination}.new" "${policy}")
    configure_file("${destination}.new" "${destination}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
