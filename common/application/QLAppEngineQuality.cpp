// Sound quality: the quality vocabulary as the engine applies it to its lists, to the own join format and
// to the formats of the members.
#include "QLAppEngine.h"

#include "QLMainWidgets.h"
#include "QLSoundQuality.h"

#include <IQLAppAudioDriver.h>
#include <QLAppDependency.h>
#include <QLAudioDriverConfig.h>
#include <QLPanelMember.h>

#include <optional>
#include <span>

namespace {

// Resizes `entries` to one empty string per row and puts each row's text id into `entry_values`,
// so both have the table's length and a selected index means the same row in the table and in the
// list. A null list is skipped.
template <typename Row>
void fillList(QLWgtList* list, std::span<const Row> rows) {
    if (list == nullptr) {
        return;
    }
    // The strings stay empty, but their number matters: `selectedRowValue` in the settings code
    // takes an index beyond `entries` as no selection.
    list->entries.assign(rows.size(), std::string());
    list->entry_values.clear();
    for (const auto& row : rows) {
        list->entry_values.push_back(row.text_id);
    }
    list->selected_index = 0;
}

// An empty `row` leaves the earlier selection standing, so a value that has no row does not clear
// the list.
void selectRow(QLWgtList* list, std::optional<int> row) {
    if (list != nullptr && row) {
        list->selected_index = *row;
    }
}

// The value of a list's selected row in `rows`, if the selection names one.
template <typename Row, typename Value>
std::optional<Value> selectedValue(const QLWgtList& list, std::span<const Row> rows, Value Row::*field) {
    // For a table of four rows, the indexes -1 and 4 both end here, and only 0 to 3 reach the
    // access below.
    if (list.selected_index < 0 || static_cast<std::size_t>(list.selected_index) >= rows.size()) {
        return std::nullopt;
    }
    return rows[static_cast<std::size_t>(list.selected_index)].*field;
}

// The quality tuple the selected rows of a console's rate, codec and channels lists stand for.
std::optional<QL_SQ_TUPLE> selectedTuple(const QLPanelMember& console) {
    // The tuple is read from what the three lists show, so they must be selected before the call.
    // One list without a valid row makes the whole tuple empty.
    const auto rate = selectedValue(console.rate_list, QLSoundQuality::rateRows(), &QLSoundQualityRow::value);
    const auto codec =
        selectedValue(console.codec_list, QLSoundQuality::codecRows(), &QLSoundQualityCodecRow::codec_class);
    const auto channels =
        selectedValue(console.channel_list, QLSoundQuality::channelRows(), &QLSoundQualityRow::value);
    if (!rate || !codec || !channels) {
        return std::nullopt;
    }
    return QL_SQ_TUPLE{*rate, *codec, *channels};
}

}  // namespace

std::shared_ptr<VELTRANO::Preferences> QLApp_::preferences() const {
    const auto settings = settingsDataSource();
    return settings ? settings->getPreferences() : nullptr;
}

// A preset brings its own three values; any other type takes them from the preferences. With
// neither, the output arguments are not written, so the caller has to initialise them.
void QLApp_::sq_params_from_sq_type(int type, int& rate_class, int& codec_class, int& channels) {
    if (const auto preset = QLSoundQuality::presetParams(type)) {
        rate_class = preset->rate_class;
        codec_class = preset->codec_class;
        channels = preset->channels;
        return;
    }
    if (const auto prefs = preferences()) {
        rate_class = prefs->getSoundQualitySamplerate();
        codec_class = prefs->getSoundQualityCodec();
        channels = prefs->getSoundQualityChannels();
    }
}

// The zeros are the answer when the type is no preset and there are no preferences: the function
// then returns codec class 0.
int QLApp_::sq_codec_from_sq_type(int type) {
    int rate_class = 0;
    int codec_class = 0;
    int channels = 0;
    sq_params_from_sq_type(type, rate_class, codec_class, channels);
    return codec_class;
}

int QLApp_::rtp_ses_codec_from_sq_codec(int codec_class) {
    return static_cast<int>(QLSoundQuality::sessionCodecFromCodecClass(codec_class));
}

int QLApp_::freq_from_sq_rate(int rate_class) {
    return static_cast<int>(
        QLSoundQuality::freqFromRateClass(rate_class, static_cast<std::uint32_t>(selected_sample_rate())));
}

// Without a driver, the sample rate of a default-constructed config is returned; with one,
// `GetPreference` writes the driver's preference over it first.
int QLApp_::selected_sample_rate() {
    QLAudioDriverConfig config;
    if (m_audio_driver != nullptr) {
        m_audio_driver->GetPreference(config);
    }
    return static_cast<int>(config.sample_rate);
}

// A negative frequency gets class 1 before the cast, which would otherwise turn -1 into
// 4294967295.
int QLApp_::sq_rate_from_freq(int hz) {
    return hz < 0 ? 1 : QLSoundQuality::rateClassFromFreq(static_cast<std::uint32_t>(hz));
}

int QLApp_::sq_type_from_sq_params(int rate_class, int codec_class, int channels) {
    return QLSoundQuality::typeFromParams({rate_class, codec_class, channels});
}

int QLApp_::sq_type_from_sq_params_strictly(int rate_class, int codec_class, int channels) {
    return QLSoundQuality::typeFromParamsStrictly({rate_class, codec_class, channels});
}

void QLApp_::select_type_list(QLWgtList* list, int type) {
    selectRow(list, QLSoundQuality::typeRow(type));
}

void QLApp_::select_rate_list(QLWgtList* list, int rate_class) {
    selectRow(list, QLSoundQuality::rateRow(rate_class));
}

void QLApp_::select_codec_list(QLWgtList* list, int codec_class) {
    selectRow(list, QLSoundQuality::codecRowOfClass(codec_class));
}

RTP_SES_CODEC QLApp_::select_codec_list(QLWgtList* list, RTP_SES_CODEC codec) {
    selectRow(list, QLSoundQuality::codecRowOfSessionCodec(codec));
    // Mu-law has no row of its own and is looked for as mu-law followed by ICF.
    return codec == RTP_SES_CODEC_G711_ULAW ? RTP_SES_CODEC_ULAW_ICF : codec;
}

void QLApp_::select_chan_list(QLWgtList* list, int channels) {
    selectRow(list, QLSoundQuality::channelRow(channels));
}

// Uses the same row tables as the select functions, so a row number they find fits these lists.
// Each list ends on row 0, which means a selection has to be made after this call, not before.
void QLApp_::initialize_audio_format_list(QLWgtList* type_list, QLWgtList* rate_list, QLWgtList* codec_list,
                                          QLWgtList* channels_list) {
    fillList(type_list, QLSoundQuality::typeRows());
    fillList(rate_list, QLSoundQuality::rateRows());
    fillList(codec_list, QLSoundQuality::codecRows());
    fillList(channels_list, QLSoundQuality::channelRows());
}

// Reads the member's format from the session and brings the console's lists in line with it. A
// failed read returns the session's error code with the lists untouched; otherwise the result is
// the quality type.
int QLApp_::update_member_audio_format_list(QLPanelMember& console) {
    RTP_AUD_FMT format{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    const std::uint32_t result = rtp_ses_GetAudioFormat(&m_ses_ctx, console.member_id, &format, &codec);
    if (result != 0) {
        return static_cast<int>(result);
    }
    // These three selections come first because `selectedTuple` reads the lists, not `format`.
    select_rate_list(&console.rate_list, QLSoundQuality::rateClassFromFreq(format.rate));
    select_codec_list(&console.codec_list, codec);
    select_chan_list(&console.channel_list, format.channels);
    const auto tuple = selectedTuple(console);
    // The quality list keeps its selection here, although the caller is told the type is custom.
    if (!tuple) {
        return QL_SQ_TYPE_CUSTOM;
    }
    const QL_SQ_TYPE type = QLSoundQuality::typeFromParams(*tuple);
    select_type_list(&console.quality_list, type);
    return type;
}

// Moves a member one step to the format `compressedStep` proposes. `update_member_indicators`
// calls this when the loss state asks for a step down. The lists change only after the session has
// accepted the new format, so a refusal leaves the display as it was.
void QLApp_::change_member_audio_format_compressed(QLPanelMember& console) {
    RTP_AUD_FMT format{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    if (rtp_ses_GetAudioFormat(&m_ses_ctx, console.member_id, &format, &codec) != 0) {
        return;
    }
    const auto next =
        QLSoundQuality::compressedStep(format, codec, static_cast<std::uint32_t>(selected_sample_rate()));
    // No further step exists for this format and codec, so the member keeps what it has.
    if (!next) {
        return;
    }
    if (rtp_ses_SetAudioFormat(&m_ses_ctx, console.member_id, &next->format, next->codec) != 0) {
        return;
    }
    // The channels list is not selected again; the tuple below takes the channels from the row it
    // already shows.
    select_rate_list(&console.rate_list, QLSoundQuality::rateClassFromFreq(next->format.rate));
    select_codec_list(&console.codec_list, next->codec);
    if (const auto tuple = selectedTuple(console)) {
        select_type_list(&console.quality_list, QLSoundQuality::typeFromParams(*tuple));
    }
    notify_to_ui(&console.quality_list);
    notify_to_ui(&console.rate_list);
    notify_to_ui(&console.codec_list);
}
