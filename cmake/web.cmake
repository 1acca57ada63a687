# npm installs the pinned packages of tools/web into build/npm; the page takes v86 from
# there, the BIOS images from Debian's SeaBIOS, and the images without debug information.
set(WEB_SOURCE ${CMAKE_SOURCE_DIR}/tools/web)
set(NPM_DIR ${CMAKE_BINARY_DIR}/npm)
set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(SEABIOS /usr/share/seabios)
file(MAKE_DIRECTORY ${NPM_DIR})
# Every step that writes into build/web needs the folder: objcopy does not make it, and
# under make -j the copies that would make it may come later.
set(WEB_FOLDER ${WEB_DIR}/.folder)
add_custom_command(OUTPUT ${WEB_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_FOLDER})
add_custom_command(OUTPUT ${NPM_DIR}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json
        ${NPM_DIR}
    COMMAND npm ci --no-audit --no-fund --loglevel=error
    DEPENDS ${WEB_SOURCE}/package.json ${WEB_SOURCE}/package-lock.json
    WORKING_DIRECTORY ${NPM_DIR})
set(WEB_FILES)
foreach(page_file index.html page.css main.js screen.js keys.js board.js touch.js gamepad.js
        manifest.webmanifest)
    add_custom_command(OUTPUT ${WEB_DIR}/${page_file}
        COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SOURCE}/${page_file} ${WEB_DIR}/${page_file}
        DEPENDS ${WEB_SOURCE}/${page_file} ${WEB_FOLDER})
    list(APPEND WEB_FILES ${WEB_DIR}/${page_file})
endforeach()
set(V86_BUILD ${NPM_DIR}/node_modules/v86/build)
add_custom_command(OUTPUT ${WEB_DIR}/libv86.mjs ${WEB_DIR}/v86.wasm ${WEB_DIR}/v86-LICENSE.txt
        ${WEB_DIR}/bios.bin ${WEB_DIR}/vgabios.bin
    COMMAND ${CMAKE_COMMAND} -E copy ${V86_BUILD}/libv86.mjs ${V86_BUILD}/v86.wasm ${WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${V86_BUILD}/../LICENSE ${WEB_DIR}/v86-LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${SEABIOS}/bios.bin ${WEB_DIR}/bios.bin
    COMMAND ${CMAKE_COMMAND} -E copy ${SEABIOS}/vgabios-stdvga.bin ${WEB_DIR}/vgabios.bin
    DEPENDS ${NPM_DIR}/node_modules/.package-lock.json ${WEB_FOLDER})
foreach(page_image kernel demo)
    add_custom_command(OUTPUT ${WEB_DIR}/${page_image}.elf
        COMMAND ${CMAKE_OBJCOPY} --strip-debug ${page_image}.elf ${WEB_DIR}/${page_image}.elf
        DEPENDS ${page_image}.elf ${WEB_FOLDER})
    list(APPEND WEB_FILES ${WEB_DIR}/${page_image}.elf)
endforeach()
set(WEB_ICONS ${WEB_DIR}/icon-192.png ${WEB_DIR}/icon-512.png ${WEB_DIR}/favicon.ico)
add_custom_command(OUTPUT ${WEB_ICONS}
    COMMAND ${PYTHON} -m tools.web.icons ${WEB_DIR}
    DEPENDS ${WEB_SOURCE}/icons.py ${CMAKE_SOURCE_DIR}/tools/make/text_glyphs.py
        ${CMAKE_SOURCE_DIR}/game/stone_glyphs.cc ${WEB_FOLDER}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
# The service worker keeps everything the page loads, under a version of their contents.
set(WEB_KEPT ${WEB_FILES} ${WEB_ICONS} ${WEB_DIR}/libv86.mjs ${WEB_DIR}/v86.wasm
    ${WEB_DIR}/bios.bin ${WEB_DIR}/vgabios.bin)
set(WEB_KEPT_NAMES)
foreach(kept ${WEB_KEPT})
    get_filename_component(kept_name ${kept} NAME)
    list(APPEND WEB_KEPT_NAMES ${kept_name})
endforeach()
add_custom_command(OUTPUT ${WEB_DIR}/sw.js
    COMMAND ${PYTHON} -m tools.web.worker ${WEB_SOURCE}/sw.js ${WEB_DIR} ${WEB_KEPT_NAMES}
    DEPENDS ${WEB_SOURCE}/sw.js ${WEB_SOURCE}/worker.py ${WEB_KEPT}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_custom_target(web ALL DEPENDS ${WEB_KEPT} ${WEB_DIR}/sw.js)

