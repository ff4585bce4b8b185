# Unity builds for the CI trees: each target's sources are compiled a few at a time as one translation
# unit, so the headers they share (the standard library, our core headers, Botan, gtest) are parsed once
# per batch instead of once per source. The build scripts turn it on (their trees are built whole); off,
# a developer's edit-and-rebuild compiles only the file it touched.
option(VELTRANO_UNITY_BUILD "Compile each target's sources in batches (unity build)" OFF)
if(VELTRANO_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# Sources whose file-local names (anonymous namespaces, statics) repeat a neighbour's, or whose classes
# hold file-local types (which GCC reports as soon as the file is not the main one): each is compiled on
# its own, the rest of its target still in batches. Paths from the top of the tree. A source added to a
# target can land in a batch with a file whose local names it repeats: a "redefinition" or
# "conflicting declaration" in the scripts' build, not in a plain one, asks for a line here.
set(VELTRANO_UNITY_ALONE
    app/linux/rigs/headless/headless_program.cpp
    app/linux/rigs/loopback/loopback_jack.cpp
    common/core/account/social/room_append.cpp
    common/core/localization/CountryUtility.cpp
    common/core/localization/FaqContentKeyUtility.cpp
    common/core/localization/ManualContentKeyUtility.cpp
    common/core/localization/TutorialContentKeyUtility.cpp
    common/core/localization/WebContentKeyUtility.cpp
    common/core/service/services/profile/ProfileEditorService.cpp
    common/core/service/services/settings/PreferencesService.cpp
    common/core/web/ActivityTypeUtility.cpp
    common/core/web/ApiEnvironmentUtility.cpp
    common/core/web/SessionHistory.cpp
    common/webapi/QLWebApi_.cpp
    librtpses/source/htc/machdep/tcp/unix/htc_md_tcp.cpp
    librtpses/source/nsgm/client/nsgm_member.cpp
    librtpses/source/rtp_base/audio/session/rtp_aud_api.cpp
    librtpses/source/rtp_base/core/rtcp_writer.cpp
    librtpses/source/rtp_ses/audfile/audfile_wav.cpp
    platform/pipewire/platform_pipewire.cpp
    tests/app/linux/core/audio/alsa_device_driver_test.cpp
    tests/app/linux/rigs/loopback/mixed_tone_breaks_test.cpp
    tests/app/linux/rigs/loopback/sine_continuity_test.cpp
    tests/common/application/engine/QLAppEngineJoinQuality_test.cpp
    tests/common/application/engine/QLAppEngineSettings_test.cpp
    tests/common/application/engine/QLAppLifecycle_test.cpp
    tests/common/core/activity/ActivityController_test.cpp
    tests/common/core/information/promotion_provider_test.cpp
    tests/common/core/information/promotion_records_test.cpp
    tests/common/core/information/promotion_web_test.cpp
    tests/common/core/launch/launch_system_test.cpp
    tests/common/core/lobby/lobby_test.cpp
    tests/common/core/lobby/reception_test.cpp
    tests/common/core/profile/profile_manager_test.cpp
    tests/common/core/service/services/audio/audio_device_service_test.cpp
    tests/common/core/service/services/community/community_service_test.cpp
    tests/common/core/service/services/navigation/navigation_service_test.cpp
    tests/common/core/service/services/news/news_service_test.cpp
    tests/common/core/service/services/player/tool_player_services_test.cpp
    tests/common/core/service/services/system/system_service_test.cpp
    tests/common/core/settings/audio_settings_test.cpp
    tests/common/util/smem_io_process_test.cpp
    tests/evtlog/TDEventLogger_test.cpp
    tests/librtpses/library/effects/src_heff_dmi/up_sef_u5m_cdd_test.cpp
    tests/librtpses/library/effects/src_heff_dmi/up_sef_u5m_sdst_test.cpp
    tests/librtpses/library/effects/src_heff_dmi/up_sef_u5m_vdst_test.cpp
    tests/librtpses/library/effects/src_heff_dmi/up_sef_u5m_wdd_test.cpp
    tests/librtpses/library/effects/src_heff_dmi/up_sef_u5m_wdst_test.cpp
    tests/librtpses/source/rtp_base/audio/session/rtp_aud_cycle_read_test.cpp
    tests/librtpses/source/rtp_base/audio/session/rtp_aud_loopback_test.cpp
    tests/librtpses/source/rtp_base/core/rtp_reception_test.cpp
    tests/librtpses/source/rtp_base/core/rtp_session_test.cpp
    tests/librtpses/source/rtp_base/core/srtp_libsrtp_test.cpp
    tests/librtpses/source/rtp_base/core/srtp_test.cpp
    tests/librtpses/source/vt_audio/nodes/vt_audio_nodes_test.cpp
    tests/librtpses/source/vtroom/src/appsync/appsync_typed_test.cpp
    tests/librtpses/source/vtroom/src/p2p/p2p_client_test.cpp
    tests/librtpses/source/vtroom/src/room/room_restore_test.cpp
    tests/platform/http/qlt_http_exchange_test.cpp
    tests/standins/rendezvous/RendezvousStandin.cpp
    tests/standins/rendezvous/RendezvousTestClient.cpp
    vstplugin/common/QlVstBridgeMultiout.cpp
)
# Targets where nearly every source has file-local tables of the same names (the effect families'
# parameter sides, and the tests of one of them): they stay one translation unit per source.
set(VELTRANO_UNITY_OFF
    heff_uEffect
    heff_sef_u5m
    heff_uEffect_test
)

# Called after every folder is read: marks the sources and targets above wherever they are used.
function(veltrano_apply_unity_exceptions)
    if(NOT VELTRANO_UNITY_BUILD)
        return()
    endif()
    foreach(target IN LISTS VELTRANO_UNITY_OFF)
        if(TARGET ${target})
            set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
        endif()
    endforeach()
    set(alone "")
    foreach(source IN LISTS VELTRANO_UNITY_ALONE)
        list(APPEND alone ${PROJECT_SOURCE_DIR}/${source})
    endforeach()
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            # A target of one source gains nothing from a batch, and its file would stop being the
            # main file (see above).
            list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
            list(LENGTH sources count)
            if(count LESS 2)
                set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
                continue()
            endif()
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
                if(path IN_LIST alone)
                    set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
        endforeach()
    endwhile()
endfunction()
