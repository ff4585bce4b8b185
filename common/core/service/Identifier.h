#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO::Identifier {

/** The services of the tool protocol, by their fixed upper-case UUID texts. */
struct Service {
    static inline const std::string system = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5";
    static inline const std::string audioDevice = "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B";
    static inline const std::string lifecycle = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
    static inline const std::string settings = "D1B3B330-858F-4CB8-9FF9-F5D3EB526627";
    static inline const std::string preferences = "26E6C333-5A11-4D69-882E-97DC56DE41F2";
    static inline const std::string account = "C0595DA3-F028-4E34-9C9D-EAF82588C406";
    static inline const std::string environment = "196F7522-3E69-4575-800B-5828C7227B68";
    static inline const std::string profile = "DACA6771-F9B1-45A1-8251-747EBE10E6B6";
    static inline const std::string profileEditor = "B245D9A1-D161-4B49-A508-60ADB768D795";
    static inline const std::string lobby = "97B4E1E2-7C17-418B-A381-176F204E8DB2";
    static inline const std::string roomEditor = "53206180-4F08-45BF-AA04-98220F33A30C";
    static inline const std::string comunity = "984F751D-1386-46EC-9691-08400952BB52";
    static inline const std::string navigation = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
    static inline const std::string persistence = "59F8A47E-314D-47D7-B83E-5FA587AEDBFB";
    static inline const std::string studio = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
    static inline const std::string console = "738AB7F6-13A2-4526-9111-00D78BCE733D";
    static inline const std::string toolbox = "87527A9D-3C17-4153-BE5B-402A03ABACA9";
    static inline const std::string metronome = "B198DC21-CBC0-409A-B312-A119DE0CD71A";
    static inline const std::string audioPlayer = "5254BEFE-EDA6-4F04-90F3-534DB6FB24BB";
    static inline const std::string recorder = "33FA88B8-0B6E-4272-AB21-4826B99811AD";
    static inline const std::string news = "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D";

    /** The service answering the core widgets of a service panel (15 to 28); "" for any other panel. */
    static const std::string& ofServicePanel(int32_t panel_id) {
        static const std::string none;
        switch (panel_id) {
            case 15:
                return settings;
            case 16:
                return preferences;
            case 17:
                return account;
            case 18:
                return profile;
            case 19:
                return profileEditor;
            case 20:
                return lobby;
            case 21:
                return roomEditor;
            case 22:
                return comunity;
            case 23:
                return studio;
            case 24:
                return toolbox;
            case 25:
                return navigation;
            case 26:
                return lifecycle;
            case 27:
                return recorder;
            case 28:
                return news;
            default:
                return none;
        }
    }
};

/** The built-in web tools. */
struct WebTool {
    /** The tool whose page the main window shows. */
    static inline const std::string system = "93166F10-210C-4F72-B409-BBD33A9E24AA";
    static inline const std::string metronome = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607";
    static inline const std::string audioPlayer = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6";
    static inline const std::string chat = "5371CF4B-719A-4C85-B056-938642B3F99D";
};

/** The application's own addresses. */
struct UriCommand {
    /** The URL scheme the application owns: the builder compares with it, the social link's return uses it.
     */
    static inline const std::string scheme = "veltrano2";
    /** The command the social network's link returns with. */
    static constexpr const char* twitterLinked = "twitterLinked";
    /** The address the web service sends the browser back to once the social account is linked. */
    static std::string twitterLinkedCallback() { return scheme + ":" + twitterLinked; }
};

}  // namespace VELTRANO::Identifier
