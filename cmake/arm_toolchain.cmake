# Building ARM code for the emulated console: the built-in BIOS image and the
# test cartridges, with the arm-none-eabi cross tools.
find_program(ARM_AS arm-none-eabi-as REQUIRED)
find_program(ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(ARM_LD arm-none-eabi-ld REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)

set(KORVALINK_ROM_DIR ${CMAKE_BINARY_DIR}/roms)
set(KORVALINK_ROM_COMMON ${CMAKE_SOURCE_DIR}/tests/roms/common)
set(KORVALINK_CART_CFLAGS -mcpu=arm7tdmi -mthumb -mthumb-interwork -O2 -ffreestanding -nostdlib
    -fno-builtin -Wall -Wextra)

# Assembles SOURCE into a raw image and writes it as a C++ byte array named SYMBOL.
function(korvalink_embed_asm target source symbol output)
    set(obj ${CMAKE_BINARY_DIR}/generated/${target}.o)
    set(bin ${CMAKE_BINARY_DIR}/generated/${target}.bin)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
        COMMAND ${ARM_AS} -mcpu=arm7tdmi -o ${obj} ${source}
        COMMAND ${ARM_OBJCOPY} -O binary ${obj} ${bin}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${bin} -DOUTPUT=${output} -DSYMBOL=${symbol}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_binary.cmake
        DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/embed_binary.cmake
        VERBATIM)
endfunction()

# Builds one cartridge NAME.gba from assembly and C sources. C cartridges get
# the common start-up file; assembly-only ones start with their own _start.
function(korvalink_add_rom name out_dir)
    set(sources ${ARGN})
    set(elf ${out_dir}/${name}.elf)
    set(gba ${out_dir}/${name}.gba)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
        add_custom_command(OUTPUT ${gba}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${ARM_GCC} ${KORVALINK_CART_CFLAGS} -I${KORVALINK_ROM_COMMON}
                    -T ${KORVALINK_ROM_COMMON}/cart.ld -o ${elf}
                    ${KORVALINK_ROM_COMMON}/crt0.s ${sources} -lgcc
            COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${gba}
            DEPENDS ${sources} ${KORVALINK_ROM_COMMON}/crt0.s ${KORVALINK_ROM_COMMON}/cart.ld
                    ${KORVALINK_ROM_COMMON}/cart.h ${KORVALINK_ROM_COMMON}/counting_irq.inc
            VERBATIM)
    else()
        set(objs)
        foreach(src ${sources})
            get_filename_component(stem ${src} NAME_WE)
            set(obj ${out_dir}/${name}.${stem}.o)
            list(APPEND objs ${obj})
            add_custom_command(OUTPUT ${obj}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
                COMMAND ${ARM_AS} -mcpu=arm7tdmi -I${KORVALINK_ROM_COMMON} -I${CMAKE_CURRENT_SOURCE_DIR} -o ${obj} ${src}
                DEPENDS ${src} ${KORVALINK_ROM_COMMON}/cart.inc
                VERBATIM)
        endforeach()
        add_custom_command(OUTPUT ${gba}
            COMMAND ${ARM_LD} -T ${KORVALINK_ROM_COMMON}/cart.ld -o ${elf} ${objs}
            COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${gba}
            DEPENDS ${objs} ${KORVALINK_ROM_COMMON}/cart.ld
            VERBATIM)
    endif()
    set_property(GLOBAL APPEND PROPERTY KORVALINK_ROMS ${gba})
endfunction()

function(korvalink_add_rom_folder folder target)
    file(GLOB asm_roms CONFIGURE_DEPENDS ${folder}/*.s)
    foreach(src ${asm_roms})
        get_filename_component(name ${src} NAME_WE)
        korvalink_add_rom(${name} ${KORVALINK_ROM_DIR} ${src})
    endforeach()
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${folder}/*)
    foreach(dir ${entries})
        get_filename_component(name ${dir} NAME)
        if(IS_DIRECTORY ${dir} AND NOT name STREQUAL "common")
            file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.c ${dir}/*.s)
            if(srcs)
                korvalink_add_rom(${name} ${KORVALINK_ROM_DIR} ${srcs})
            endif()
        endif()
    endforeach()
    get_property(roms GLOBAL PROPERTY KORVALINK_ROMS)
    add_custom_target(${target} ALL DEPENDS ${roms})
endfunction()
