/*
 * Defines the shared juce::Identifier constants under which tree types and properties are stored,
 * so that the code writing a value and the code reading it meet on the same text. The groups run
 * from the song document and its children, through state kept outside the song, to the settings
 * store. An Identifier pools its text and compares by address, so lookups through these constants
 * compare no characters. Being inline, a constant is one object however many sources include the
 * header. It is filled during static initialisation, so another static object may use it only if
 * its own source includes this header first.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Names of every tree type and property of the song file, the models' state trees and the settings trees.
    The texts are part of the stored formats (including the misspelt "largeThumnail"); never change them.
    Lookups are case-sensitive: "Markers" (the child type) and "Marker" (one marker) are different names.
*/
namespace IDs
{
// Song document root, the tree "SongData"
inline const juce::Identifier SongData { "SongData" };
// The song's name has no "Meta" ending, unlike the album and artist names that follow. A
// songNameMeta is declared in the last group, but it is another property: a value stored under one
// is not found under the other.
inline const juce::Identifier songName { "songName" };
inline const juce::Identifier albumNameMeta { "albumNameMeta" };
inline const juce::Identifier artistNameMeta { "artistNameMeta" };
inline const juce::Identifier audioFilename { "audioFilename" };
inline const juce::Identifier externalStem { "externalStem" };
inline const juce::Identifier sourceMediaType { "sourceMediaType" };
// Three version names exist: songFormatVersion, version and, for the settings, SettingsVersion. A
// tree does not fall back from one to another. A property that is absent reads as a void var,
// which converts to 0, so a reader that must tell "no number stored" from 0 has to test for the
// property or pass its own default.
inline const juce::Identifier songFormatVersion { "songFormatVersion" };
inline const juce::Identifier uuid { "uuid" };
inline const juce::Identifier version { "version" };

// Names of single operations of the song document and its folder rules, outside the shared sets:
// the legacy child that loading removes, the root's lyric-download mark and the settings they read
inline const juce::Identifier TempoAdvance { "TempoAdvance" };
// This mark sits on the song's root and so travels with one song, while DownloadLyrics is read
// from the settings and holds for the application. Code that needs both has to ask two different
// trees.
inline const juce::Identifier AttDwnLyrics { "AttDwnLyrics" };
inline const juce::Identifier DownloadLyrics { "DownloadLyrics" };
inline const juce::Identifier MirrorAudioDirForSongs { "MirrorAudioDirForSongs" };
inline const juce::Identifier DefaultSnapSetting { "DefaultSnapSetting" };

// Types of the song's standard child trees
inline const juce::Identifier VideoData { "VideoData" };
// These names are tree types, to be matched against children and not against properties.
// ValueTree::getChildWithName searches direct children only and returns an invalid tree when there
// is none. Reading a property from an invalid tree gives void, so a missing child looks like a
// child with nothing set; test isValid() where the difference matters.
inline const juce::Identifier Analyzers { "Analyzers" };
inline const juce::Identifier Workspace { "Workspace" };
// This type lies one level deeper than its neighbours in this list, inside Workspace. Asking the
// song root for it finds nothing: fetch Workspace first and then WaveView from that tree.
inline const juce::Identifier WaveView { "WaveView" };
inline const juce::Identifier Markers { "Markers" };
inline const juce::Identifier Beats { "Beats" };
inline const juce::Identifier Tonal { "Tonal" };
// TimeSigs is the child and TimeSigTimings a name used within it, as with Sections and
// SectionTimings. All of them are plain Identifiers, so the compiler accepts either where the
// other is meant, and the lookup then simply finds nothing.
inline const juce::Identifier TimeSigs { "TimeSigs" };
inline const juce::Identifier Sections { "Sections" };
inline const juce::Identifier Lyric { "Lyric" };
inline const juce::Identifier ControllerData { "ControllerData" };
inline const juce::Identifier Transport { "Transport" };
inline const juce::Identifier Metronome { "Metronome" };
inline const juce::Identifier Trainers { "Trainers" };
// The key trainer has a child of its own beside Trainers, not within it. Copying, replacing or
// removing the Trainers child therefore leaves the key trainer's values as they were.
inline const juce::Identifier KeyTrainer { "KeyTrainer" };
inline const juce::Identifier Stems { "Stems" };
inline const juce::Identifier PitchViewer { "PitchViewer" };
inline const juce::Identifier Keyboard { "Keyboard" };
inline const juce::Identifier DspData { "DspData" };

// The "Analyzers" child: analyses still to run
inline const juce::Identifier computeTuning { "computeTuning" };
// DataModelSongServices::applyTrackHiddenFlags takes parameters named after the beats, chords,
// sections and key flags, in this order, followed by the lyrics flag; computeTuning has no
// parameter there. All five parameters are bool, so two swapped arguments compile without a
// warning.
inline const juce::Identifier computeBeats { "computeBeats" };
inline const juce::Identifier computeChords { "computeChords" };
inline const juce::Identifier computeSections { "computeSections" };
inline const juce::Identifier computeKey { "computeKey" };

// The "VideoData" child of a song made from a video
inline const juce::Identifier extractedAudioFilename { "extractedAudioFilename" };
inline const juce::Identifier videoWindowVisible { "videoWindowVisible" };
inline const juce::Identifier videoWindowState { "videoWindowState" };
inline const juce::Identifier sourceSize { "sourceSize" };
inline const juce::Identifier sourceModifiedUtc { "sourceModifiedUtc" };
inline const juce::Identifier extractionVersion { "extractionVersion" };
// ExtractedVideoAudioWriter fixes the form of the soundtrack file at 44100 Hz and 2 channels, and
// accepts a rate that is off by up to 0.01: 44100.005 passes and 44101 does not. A rate taken from
// storage should be compared with the same tolerance and not with ==. The property sampleRate
// further down belongs to the AudioData state tree and is unrelated.
inline const juce::Identifier extractedSampleRate { "extractedSampleRate" };
inline const juce::Identifier extractedChannels { "extractedChannels" };
inline const juce::Identifier videoAudioTimelineOffset { "videoAudioTimelineOffset" };

// Markers: the child type shared by every marker list
inline const juce::Identifier Marker { "Marker" };
// Because the lists share one child type, a Marker tree does not tell which list it came from.
// Code that receives a single marker, such as a tree listener, has to look at the parent to find
// out.
inline const juce::Identifier startTime { "startTime" };
inline const juce::Identifier endTime { "endTime" };
inline const juce::Identifier markerText { "markerText" };
// Colours go by three names: markerColor on a marker, Colors in the section hierarchy and color in
// the label sets. Code that copies a colour from one place to another must change the name as well
// as the tree.
inline const juce::Identifier markerColor { "markerColor" };
inline const juce::Identifier addedBar { "addedBar" };
inline const juce::Identifier barNumber { "barNumber" };
inline const juce::Identifier prevTime { "prevTime" };
/** A marker list's (or a reference beat model's) source file: where a ".lab" or ".beats" file came from or goes. */
inline const juce::Identifier LabFilename { "LabFilename" };
inline const juce::Identifier BeatsFilename { "BeatsFilename" };

// The "Beats" child and the beat grid
inline const juce::Identifier audioLength { "audioLength" };
// The capitals vary between groups: Bpm here and in the phrase trainer's names, BPM in
// MetronomeBPM. A wrongly capitalised text raises no error, it just reads as void, so use the
// constant and do not retype the text.
inline const juce::Identifier Bpm { "Bpm" };
inline const juce::Identifier AvgBpm { "AvgBpm" };
inline const juce::Identifier BarOneOffset { "BarOneOffset" };
inline const juce::Identifier BeatsPerBar { "BeatsPerBar" };
inline const juce::Identifier ExactBeatGrid { "ExactBeatGrid" };
inline const juce::Identifier BeatTimings { "BeatTimings" };
inline const juce::Identifier BeatsConfidence { "BeatsConfidence" };
inline const juce::Identifier BarBeat { "BarBeat" };
// The beat grid says time and bar where markers say startTime and barNumber. A helper written for
// markers therefore reads nothing from a beat entry, even though both carry a time and a bar.
inline const juce::Identifier time { "time" };
inline const juce::Identifier bar { "bar" };
inline const juce::Identifier beat { "beat" };
// This is the song's own value, saved with the song. DefaultSnapSetting, near the top, is read
// from the settings, so changing one does not alter the other.
inline const juce::Identifier Snapping { "Snapping" };
inline const juce::Identifier ShowGrid { "ShowGrid" };

// The "Tonal" child: chords and key ("SimplifyChords" is also an application setting)
inline const juce::Identifier Key { "Key" };
// Key and RealKey are independent as far as the tree is concerned: setting one neither updates nor
// clears the other. The same goes for the transpose properties in this group, so code that changes
// one of them must decide itself what becomes of the rest.
inline const juce::Identifier RealKey { "RealKey" };
inline const juce::Identifier EstimatedTuning { "EstimatedTuning" };
inline const juce::Identifier EstimatedCentsOff { "EstimatedCentsOff" };
inline const juce::Identifier Mode { "Mode" };
inline const juce::Identifier Chords { "Chords" };
inline const juce::Identifier ChordTimings { "ChordTimings" };
inline const juce::Identifier PitchTranspose { "PitchTranspose" };
inline const juce::Identifier UserTranspose { "UserTranspose" };
inline const juce::Identifier OctaveTranspose { "OctaveTranspose" };
inline const juce::Identifier PitchChangesTranspose { "PitchChangesTranspose" };
inline const juce::Identifier BeatSync { "BeatSync" };
inline const juce::Identifier AnalyzeBassRoot { "AnalyzeBassRoot" };
inline const juce::Identifier ChordNotationFormat { "ChordNotationFormat" };
inline const juce::Identifier SimplifyTo { "SimplifyTo" };
// One constant serves both the song and the application settings, so only the tree it is used on
// tells which value is meant. Changing the text would break two stored formats at once.
inline const juce::Identifier SimplifyChords { "SimplifyChords" };

// The "TimeSigs" child (its markers use the marker names above)
inline const juce::Identifier TimeSigTimings { "TimeSigTimings" };

// The "Sections" child and its hierarchy
inline const juce::Identifier SectionTimings { "SectionTimings" };
inline const juce::Identifier SubSectionTimings { "SubSectionTimings" };
inline const juce::Identifier numBars { "numBars" };
inline const juce::Identifier MainIndex { "MainIndex" };
inline const juce::Identifier SubIndex { "SubIndex" };
inline const juce::Identifier RestoreCollapsed { "RestoreCollapsed" };
inline const juce::Identifier AutoExpand { "AutoExpand" };
inline const juce::Identifier Hierarchy { "Hierarchy" };
inline const juce::Identifier Level { "Level" };
inline const juce::Identifier Id { "Id" };
inline const juce::Identifier Times { "Times" };
// The plural belongs to the section hierarchy; the singular Label is used in the settings tree of
// label sets. They differ by one letter and are both valid constants, so a slip between them shows
// only as missing data.
inline const juce::Identifier Labels { "Labels" };
inline const juce::Identifier LabelsEncoding { "LabelsEncoding" };
inline const juce::Identifier Colors { "Colors" };
inline const juce::Identifier collapsed { "collapsed" };

// Text notes
inline const juce::Identifier NotesNumTextLines { "NotesNumTextLines" };

// The "Lyric" child
inline const juce::Identifier Title { "Title" };
// The lyric child keeps song information of its own beside the root's songName, artistNameMeta and
// albumNameMeta, and the tree does not keep the two sets in step. Mind the order too: here Artist
// comes before Album, while fillEmptyLyricSongInfo and setSongInfo take title, album, artist. All
// three are strings, so swapped arguments compile.
inline const juce::Identifier Artist { "Artist" };
inline const juce::Identifier Album { "Album" };
inline const juce::Identifier LyricAuthor { "LyricAuthor" };
// Length and Offset are bare words that mean something only within the Lyric child. The song has
// other lengths and offsets under other names, among them audioLength, BarOneOffset and
// videoAudioTimelineOffset.
inline const juce::Identifier Length { "Length" };
inline const juce::Identifier Offset { "Offset" };

// The "ControllerData" child
inline const juce::Identifier sendingMessagesEnabled { "sendingMessagesEnabled" };

// The "Transport" child
inline const juce::Identifier playheadTime { "playheadTime" };
// ValueTree::setProperty tells its listeners only when the value really changes. Storing 12.5 here
// twice in a row gives one notification, so code that must react to a second jump to the same time
// cannot rely on the property change alone.
inline const juce::Identifier playheadJumpedToTime { "playheadJumpedToTime" };
inline const juce::Identifier timeDisplayUnits { "timeDisplayUnits" };
inline const juce::Identifier lastPlayheadStartTime { "lastPlayheadStartTime" };
// DataModelSongServices passes the play state as an int. For an enumeration stored through
// EnumVariantConverter the integer is what the tree keeps, so renumbering its enumerators changes
// the meaning of saved values; new ones belong at the end.
inline const juce::Identifier playState { "playState" };
inline const juce::Identifier loopRegion { "loopRegion" };
inline const juce::Identifier loopInnerRegion { "loopInnerRegion" };
inline const juce::Identifier isLooping { "isLooping" };
inline const juce::Identifier playRange { "playRange" };
inline const juce::Identifier selectedRange { "selectedRange" };
inline const juce::Identifier LooperControlEnabled { "LooperControlEnabled" };
// This is the name to use for the repeat count. The similar LooperNumLoops in the last group is
// declared only for the format, so a value put there would reach no reader.
inline const juce::Identifier LooperNumRepeats { "LooperNumRepeats" };
inline const juce::Identifier LooperAtEndAction { "LooperAtEndAction" };
inline const juce::Identifier LooperBeatsToMove { "LooperBeatsToMove" };
inline const juce::Identifier LooperPercentOfLoop { "LooperPercentOfLoop" };
inline const juce::Identifier LooperCurrentLoop { "LooperCurrentLoop" };
inline const juce::Identifier loopMode { "loopMode" };

// The "Metronome" child
inline const juce::Identifier MetronomeEnabled { "MetronomeEnabled" };
inline const juce::Identifier MetronomeAutoOnPlay { "MetronomeAutoOnPlay" };
inline const juce::Identifier MetronomeBPM { "MetronomeBPM" };
inline const juce::Identifier MetronomeTimeSigTop { "MetronomeTimeSigTop" };
inline const juce::Identifier MetronomeTimeSigBottom { "MetronomeTimeSigBottom" };
inline const juce::Identifier MetronomeVolume { "MetronomeVolume" };
inline const juce::Identifier MetronomeBeep1 { "MetronomeBeep1" };
inline const juce::Identifier MetronomeBeep2 { "MetronomeBeep2" };
// The song calls the switch CountInEnabled and the settings call it CountIn, so a loop that copies
// properties by equal name between the two misses it. CountInNumBars, MetroSubdivisions and
// MetroSnds keep their names on both sides and would be copied.
inline const juce::Identifier CountInEnabled { "CountInEnabled" };
inline const juce::Identifier CountInNumBars { "CountInNumBars" };
inline const juce::Identifier MetroSubdivisions { "MetroSubdivisions" };
inline const juce::Identifier MetroSnds { "MetroSnds" };
inline const juce::Identifier MetronomePan { "MetronomePan" };
// ...and the metronome's application settings: the count-in switch (its bar count, the
// subdivisions and the click sounds use the names above)
inline const juce::Identifier CountIn { "CountIn" };

// The "Trainers" child: phrase trainer
inline const juce::Identifier PhraseTrainerEnabled { "PhraseTrainerEnabled" };
inline const juce::Identifier PhraseStartBpm { "PhraseStartBpm" };
inline const juce::Identifier PhraseEndBpm { "PhraseEndBpm" };
inline const juce::Identifier PhraseIncBpm { "PhraseIncBpm" };
inline const juce::Identifier PhraseNumRepeats { "PhraseNumRepeats" };
inline const juce::Identifier PhrasePreTempo { "PhrasePreTempo" };

// The "KeyTrainer" child
inline const juce::Identifier KeyTrainerEnabled { "KeyTrainerEnabled" };
inline const juce::Identifier KeyTrainerRepeatKey { "KeyTrainerRepeatKey" };
inline const juce::Identifier KeyTrainerRepeatSequence { "KeyTrainerRepeatSequence" };
inline const juce::Identifier KeyTrainerSequence { "KeyTrainerSequence" };
inline const juce::Identifier KeyTrainerPreSemitones { "KeyTrainerPreSemitones" };
// "Seq" is shortened here but written out in KeyTrainerSequence and KeyTrainerRepeatSequence, so a
// text search for "Sequence" does not find this property.
inline const juce::Identifier KeyTrainerPredefinedSeq { "KeyTrainerPredefinedSeq" };

// The "Stems" child and its tracks
inline const juce::Identifier StemsEnabled { "StemsEnabled" };
// Names starting with "Stems" concern the whole set, and those starting with "Stem" a single
// track. A stored count does not follow the children: adding a sixth track tree beside a count of
// 5 leaves the 5 in place, so the code that adds or removes tracks must write the count too.
inline const juce::Identifier StemsNumStems { "StemsNumStems" };
inline const juce::Identifier StemTrack { "StemTrack" };
inline const juce::Identifier StemName { "StemName" };
inline const juce::Identifier StemVolume { "StemVolume" };
inline const juce::Identifier StemPan { "StemPan" };
inline const juce::Identifier StemMute { "StemMute" };
inline const juce::Identifier StemHeightScale { "StemHeightScale" };
inline const juce::Identifier StemOrder { "StemOrder" };
// The display name is stored apart from StemName, and setting it leaves StemName unchanged. Code
// that identifies a track should hold to one of them throughout.
inline const juce::Identifier StemDisplayName { "StemDisplayName" };
inline const juce::Identifier StemRightOrder { "StemRightOrder" };
inline const juce::Identifier StemIgnore { "StemIgnore" };

// The "PitchViewer" child and its instrument groups
inline const juce::Identifier ShowPiano { "ShowPiano" };
inline const juce::Identifier ShowBgKeys { "ShowBgKeys" };
inline const juce::Identifier EditingInstrument { "EditingInstrument" };
inline const juce::Identifier SaveMidiRegion { "SaveMidiRegion" };
inline const juce::Identifier VisibleArea { "VisibleArea" };
inline const juce::Identifier MidiExpOptions { "MidiExpOptions" };
inline const juce::Identifier MidiEditMode { "MidiEditMode" };
inline const juce::Identifier ExportMidiTrack { "ExportMidiTrack" };
inline const juce::Identifier ExportMidiMeta { "ExportMidiMeta" };
inline const juce::Identifier PitchGroup { "PitchGroup" };
inline const juce::Identifier GroupName { "GroupName" };
// A switch that is absent, as in a song saved before the switch existed, converts to false. One
// that ought to start switched on needs true passed as the default to getProperty.
inline const juce::Identifier ShowSpectrogram { "ShowSpectrogram" };
inline const juce::Identifier ShowNotes { "ShowNotes" };
inline const juce::Identifier ShowMidi { "ShowMidi" };
inline const juce::Identifier ShowOnsets { "ShowOnsets" };
inline const juce::Identifier Profile { "Profile" };
inline const juce::Identifier NoteStart { "NoteStart" };
inline const juce::Identifier NoteEnd { "NoteEnd" };
inline const juce::Identifier NoteAmp { "NoteAmp" };
inline const juce::Identifier ShowPitchbends { "ShowPitchbends" };
inline const juce::Identifier PlayMidi { "PlayMidi" };
// An absent volume converts to 0 and not to full level, so a reader without a default of its own
// would turn a missing property into silence. An absent pan also becomes 0.
inline const juce::Identifier MidiVol { "MidiVol" };
inline const juce::Identifier MidiPan { "MidiPan" };
inline const juce::Identifier NotesEdited { "NotesEdited" };
inline const juce::Identifier PitchAlgoName { "PitchAlgoName" };
inline const juce::Identifier AudioPlayVol { "AudioPlayVol" };
inline const juce::Identifier AudioPlayPan { "AudioPlayPan" };
inline const juce::Identifier PlayAudio { "PlayAudio" };

// The on-screen piano: the song's "Keyboard" child and the settings tree "PianoBar"
inline const juce::Identifier PianoBar { "PianoBar" };
// The eight PB_ names serve the song's Keyboard child and the settings tree PianoBar alike, so the
// tree decides whether a value belongs to the song or to the application. Here the underscore is
// part of the stored text, unlike in BP_ActiveTab, whose text holds a dot; the two prefixes are
// also easily mistaken for each other.
inline const juce::Identifier PB_Shown { "PB_Shown" };
inline const juce::Identifier PB_PlaySnds { "PB_PlaySnds" };
inline const juce::Identifier PB_UseExtController { "PB_UseExtController" };
inline const juce::Identifier PB_Tone { "PB_Tone" };
inline const juce::Identifier PB_SoundSet { "PB_SoundSet" };
inline const juce::Identifier PB_Volume { "PB_Volume" };
inline const juce::Identifier PB_Pan { "PB_Pan" };
inline const juce::Identifier PB_Mute { "PB_Mute" };

// The "DspData" child: playback processing
inline const juce::Identifier speed { "speed" };
inline const juce::Identifier pitch_scale { "pitch_scale" };
// To the tree the four tuning properties are unrelated numbers: setting tuning_cents leaves
// tuning_combined at its former value. Code that changes one must bring the others into line
// itself where they are meant to agree.
inline const juce::Identifier tuning_combined { "tuning_combined" };
inline const juce::Identifier tuning_semitones { "tuning_semitones" };
inline const juce::Identifier tuning_cents { "tuning_cents" };
inline const juce::Identifier tuning_octaves { "tuning_octaves" };
// DataModelSongServices::getMasterVolume returns an optional float, which lets a caller tell "no
// volume known" from a volume of 0. Reading the property directly loses that difference, since
// void also converts to 0.
inline const juce::Identifier masterVolume { "masterVolume" };
inline const juce::Identifier songVolume { "songVolume" };
inline const juce::Identifier songMuted { "songMuted" };
inline const juce::Identifier Isolator { "Isolator" };
inline const juce::Identifier isoEnabled { "isoEnabled" };
inline const juce::Identifier isoPan { "isoPan" };
inline const juce::Identifier isoEQ { "isoEQ" };
inline const juce::Identifier centreFrequencyHz { "centreFrequencyHz" };

// The "WaveView" child inside "Workspace": the shared view area
inline const juce::Identifier totalRange { "totalRange" };
// The two ranges are separate properties, so changing both sends two notifications. A listener
// called after the first sees one new range beside one old range and must cope with a visible
// range that does not yet fit the total.
inline const juce::Identifier visibleRange { "visibleRange" };
inline const juce::Identifier autoScrollType { "autoScrollType" };
// The settings store has MouseWheelAction, which differs only in its first letter and is another
// name. The pairs autoScrollType and AutoScroll, and zoomRefPoint and ZoomRefPt, are just as
// close. The compiler accepts either of a pair on either tree.
inline const juce::Identifier mouseWheelAction { "mouseWheelAction" };
inline const juce::Identifier jumpScrollZone { "jumpScrollZone" };
inline const juce::Identifier playheadConstant { "playheadConstant" };
inline const juce::Identifier zoomRefPoint { "zoomRefPoint" };

// Workspace and window layout: the song's "Workspace" child and the layout settings trees
inline const juce::Identifier IsBottomPanelVisible { "IsBottomPanelVisible" };
// The settings store has tab names of its own further down, BP.ActiveTab, SB.ActiveTab and
// FB.ActiveDirTab. Writing a tab under one family of names does not change what is read under the
// other.
inline const juce::Identifier BottomPanelActiveTab { "BottomPanelActiveTab" };
inline const juce::Identifier IsSidePanelDocked { "IsSidePanelDocked" };
inline const juce::Identifier SidePanelWidth { "SidePanelWidth" };
inline const juce::Identifier SidePanelActiveTab { "SidePanelActiveTab" };
inline const juce::Identifier SidePanelActiveDirTab { "SidePanelActiveDirTab" };
// "TimeSignature" is written in full here, whereas the song's data and the label set use
// "TimeSig". A name put together from the track's short form would therefore miss this property.
inline const juce::Identifier IsTimeSignatureTrackVisible { "IsTimeSignatureTrackVisible" };
inline const juce::Identifier IsSectionTrackVisible { "IsSectionTrackVisible" };
inline const juce::Identifier IsSubSectionTrackVisible { "IsSubSectionTrackVisible" };
inline const juce::Identifier IsChordTrackVisible { "IsChordTrackVisible" };
inline const juce::Identifier IsNoteTrackVisible { "IsNoteTrackVisible" };
inline const juce::Identifier IsLyricTrackVisible { "IsLyricTrackVisible" };
inline const juce::Identifier IsControllerTrackVisible { "IsControllerTrackVisible" };
inline const juce::Identifier MainViewerDisplaying { "MainViewerDisplaying" };
inline const juce::Identifier ShowStereoAsMono { "ShowStereoAsMono" };
inline const juce::Identifier Layout { "Layout" };
inline const juce::Identifier MarkerEditorPosition { "MarkerEditorPosition" };
inline const juce::Identifier MainWindowPosition { "MainWindowPosition" };
inline const juce::Identifier BarRegionEditorPosition { "BarRegionEditorPosition" };

// State trees of models that live outside the song
inline const juce::Identifier AudioData { "AudioData" };
inline const juce::Identifier audioSource { "audioSource" };
inline const juce::Identifier audioBufferMono11k { "audioBufferMono11k" };
inline const juce::Identifier sampleRate { "sampleRate" };
inline const juce::Identifier isPlayingStems { "isPlayingStems" };
inline const juce::Identifier MultiMidiTrackPlayer { "MultiMidiTrackPlayer" };
inline const juce::Identifier AudioThumbnails { "AudioThumbnails" };
// The constant repeats the misspelling of its text, so name and text still agree. The two names
// after it are spelt correctly, which means that a search for "Thumbnail" passes over this one.
inline const juce::Identifier largeThumnail { "largeThumnail" };
inline const juce::Identifier smallThumbnail { "smallThumbnail" };
inline const juce::Identifier stemsThumbnail { "stemsThumbnail" };
inline const juce::Identifier sampleReader { "sampleReader" };
inline const juce::Identifier SongInfo { "SongInfo" };

// Application settings: tree names and keys of the settings store ("Lyrevale" is the application's documents folder)
inline const juce::Identifier SettingsVersion { "SettingsVersion" };
inline const juce::Identifier Lyrevale { "Lyrevale" };
inline const juce::Identifier AudioSettings { "AudioSettings" };
inline const juce::Identifier mainOutChannels { "mainOutChannels" };
inline const juce::Identifier metroOutChannels { "metroOutChannels" };
inline const juce::Identifier AudioDeviceState { "AudioDeviceState" };
inline const juce::Identifier RecentFiles { "RecentFiles" };
inline const juce::Identifier RecentPlaylists { "RecentPlaylists" };
inline const juce::Identifier KeyMappings { "KeyMappings" };
inline const juce::Identifier LastGeneratedStems { "LastGeneratedStems" };
inline const juce::Identifier SongExportPdfOptions { "SongExportPdfOptions" };
inline const juce::Identifier SongExportTextOptions { "SongExportTextOptions" };
inline const juce::Identifier StemQuality { "StemQuality" };
inline const juce::Identifier StemModelId { "StemModelId" };
inline const juce::Identifier AppSettings { "AppSettings" };
inline const juce::Identifier AudioDir { "AudioDir" };
inline const juce::Identifier SongDir { "SongDir" };
inline const juce::Identifier PlaylistDir { "PlaylistDir" };
inline const juce::Identifier OtherDir { "OtherDir" };
inline const juce::Identifier ScrollingMethod { "ScrollingMethod" };
inline const juce::Identifier UseAudioDirForSongFiles { "UseAudioDirForSongFiles" };
inline const juce::Identifier ThemeFilename { "ThemeFilename" };
inline const juce::Identifier UseOpenGL { "UseOpenGL" };
inline const juce::Identifier DevMode { "DevMode" };
inline const juce::Identifier StemCacheDir { "StemCacheDir" };
inline const juce::Identifier CacheStems { "CacheStems" };
// Formats are stored in two separate pairs, StemAudioFormat with StemFormatQ and AudioExportFormat
// with AudioExportQ. The second name of the first pair leaves out "Audio", so the pairs do not
// follow one naming pattern.
inline const juce::Identifier StemAudioFormat { "StemAudioFormat" };
inline const juce::Identifier StemFormatQ { "StemFormatQ" };
inline const juce::Identifier AudioExportFormat { "AudioExportFormat" };
inline const juce::Identifier AudioExportQ { "AudioExportQ" };
inline const juce::Identifier StemsAutoSave { "StemsAutoSave" };
inline const juce::Identifier StemsAutoGenerate { "StemsAutoGenerate" };
inline const juce::Identifier StemModelDir { "StemModelDir" };
inline const juce::Identifier SpacebarPlaysFromLast { "SpacebarPlaysFromLast" };
inline const juce::Identifier OnAudioSongLoadedShowTab { "OnAudioSongLoadedShowTab" };
inline const juce::Identifier OnAudioSongLoadedStartPlaying { "OnAudioSongLoadedStartPlaying" };
inline const juce::Identifier OnPlaylistLoadedShowTab { "OnPlaylistLoadedShowTab" };
inline const juce::Identifier OnPlaylistLoadedStartPlaying { "OnPlaylistLoadedStartPlaying" };
inline const juce::Identifier ShowNumBarsInSection { "ShowNumBarsInSection" };
inline const juce::Identifier LogOscMessages { "LogOscMessages" };
inline const juce::Identifier BottomPanelScaleFactor { "BottomPanelScaleFactor" };
inline const juce::Identifier MarkerTracksScaleFactor { "MarkerTracksScaleFactor" };
inline const juce::Identifier AutoTidyChords { "AutoTidyChords" };
inline const juce::Identifier ChordModel { "ChordModel" };
inline const juce::Identifier LoadLastSong { "LoadLastSong" };
// The underscore belongs to the stored text here; this is not one of the constants that stand for
// a dotted text.
inline const juce::Identifier ASD_KeysControlNotes { "ASD_KeysControlNotes" };
inline const juce::Identifier LastExportAudioDir { "LastExportAudioDir" };
inline const juce::Identifier LastExportMusicXmlDir { "LastExportMusicXmlDir" };
inline const juce::Identifier LimitExportToLoop { "LimitExportToLoop" };
inline const juce::Identifier ExportChordNames { "ExportChordNames" };
inline const juce::Identifier ExportResolution { "ExportResolution" };
inline const juce::Identifier LastSaveMidiDir { "LastSaveMidiDir" };
inline const juce::Identifier ReverseMouseWheel { "ReverseMouseWheel" };
inline const juce::Identifier LyricImpLrcDir { "LyricImpLrcDir" };
inline const juce::Identifier LyricImpTextDir { "LyricImpTextDir" };
inline const juce::Identifier LyricExpLrcDir { "LyricExpLrcDir" };
inline const juce::Identifier LyricExpTextDir { "LyricExpTextDir" };
inline const juce::Identifier KaraokeShown { "KaraokeShown" };
inline const juce::Identifier PromptToSave { "PromptToSave" };
inline const juce::Identifier SimplifyChordsShowBass { "SimplifyChordsShowBass" };
inline const juce::Identifier LastMidiMapDev { "LastMidiMapDev" };
inline const juce::Identifier UseGpu { "UseGpu" };
inline const juce::Identifier SaveStemsToSongFolder { "SaveStemsToSongFolder" };
inline const juce::Identifier CopyAudioToSongFolder { "CopyAudioToSongFolder" };
inline const juce::Identifier CacheExtractedVideoAudio { "CacheExtractedVideoAudio" };
inline const juce::Identifier PLAutoAdvance { "PLAutoAdvance" };
inline const juce::Identifier PLRandomize { "PLRandomize" };
inline const juce::Identifier DontAskIfAutoUpdate { "DontAskIfAutoUpdate" };
inline const juce::Identifier IgnoreThisReleaseVersion { "IgnoreThisReleaseVersion" };
// UiState and WindowPos name trees. Their properties are not listed beneath them but in the groups
// that follow, where KeyHelpPos, for example, is a property of WindowPos.
inline const juce::Identifier UiState { "UiState" };
inline const juce::Identifier WindowPos { "WindowPos" };

// Further keys of the settings store: "AppSettings" properties, "UiState" and "WindowPos" properties
// (dotted texts are written with "_" in the constant's name) and plain entries of the settings file
inline const juce::Identifier GpuRuntimeInstalled { "GpuRuntimeInstalled" };
// This group mixes properties of several trees with plain entries, so a name alone does not show
// where its value is kept. Look at the code that reads it before adding a writer: a value set on
// the wrong tree is stored without complaint and never reaches that reader.
inline const juce::Identifier AutoPitchNewSongs { "AutoPitchNewSongs" };
inline const juce::Identifier AutoPlayChords { "AutoPlayChords" };
inline const juce::Identifier ClickPlaysChords { "ClickPlaysChords" };
inline const juce::Identifier ChordEdAutoPlay { "ChordEdAutoPlay" };
inline const juce::Identifier StemsAsMono { "StemsAsMono" };
inline const juce::Identifier StemsColorBg { "StemsColorBg" };
inline const juce::Identifier AutoScroll { "AutoScroll" };
inline const juce::Identifier ZoomRefPt { "ZoomRefPt" };
inline const juce::Identifier MouseWheelAction { "MouseWheelAction" };
// C++ names cannot hold a dot, hence the underscore in the constant; eleven constants in this
// group differ from their text in this way. The dot has no meaning to the tree: "CB.ShowTime" is
// one flat property name, and there is no "CB" child to look for.
inline const juce::Identifier CB_ShowTime { "CB.ShowTime" };
inline const juce::Identifier CB_ShowBpm { "CB.ShowBpm" };
inline const juce::Identifier CB_MasterVolumeMetersEnabled { "CB.MasterVolumeMetersEnabled" };
inline const juce::Identifier BP_ActiveTab { "BP.ActiveTab" };
inline const juce::Identifier SB_ActiveTab { "SB.ActiveTab" };
inline const juce::Identifier FB_ActiveDirTab { "FB.ActiveDirTab" };
inline const juce::Identifier OVR_ShowSections { "OVR.ShowSections" };
inline const juce::Identifier OVR_LargeText { "OVR.LargeText" };
inline const juce::Identifier OVR_ShowWaveform { "OVR.ShowWaveform" };
inline const juce::Identifier SettingsDlg { "SettingsDlg" };
// SettingsDlg and "SettingsDlg.ActiveTab" are two unrelated names to the tree, the second not
// being nested in the first. The same holds for LabelSetEditor and its ApplyColors entry.
inline const juce::Identifier SettingsDlg_ActiveTab { "SettingsDlg.ActiveTab" };
inline const juce::Identifier LabelSetEditor { "LabelSetEditor" };
inline const juce::Identifier LabelSetEditor_ApplyColors { "LabelSetEditor.ApplyColors" };
inline const juce::Identifier DrumMidiMappingId { "DrumMidiMappingId" };
inline const juce::Identifier DrumMidiMappingName { "DrumMidiMappingName" };
inline const juce::Identifier MusicXmlExport { "MusicXmlExport" };
/** Plain entry: how often the tip about OpenGL and continuous scrolling was shown. */
inline const juce::Identifier OpenGLAsks { "OpenGLAsks" };

// Remembered states of the floating tool windows ("WindowPos" properties)
inline const juce::Identifier KeyHelpPos { "KeyHelpPos" };

// Song-sheet options, the settings tree "SongSheet"
inline const juce::Identifier SongSheet { "SongSheet" };
inline const juce::Identifier ShowStaff { "ShowStaff" };
// Short general names such as ShowLyrics, BarWidth and Notation carry no prefix, because a
// property name need only be unique within its own tree. Read them from the SongSheet tree alone.
inline const juce::Identifier ShowLyrics { "ShowLyrics" };
inline const juce::Identifier BarWidth { "BarWidth" };
inline const juce::Identifier Notation { "Notation" };
inline const juce::Identifier ChordEveryBar { "ChordEveryBar" };
inline const juce::Identifier HideNcAtStart { "HideNcAtStart" };
inline const juce::Identifier ShowBeatSlashes { "ShowBeatSlashes" };
inline const juce::Identifier ChordHeight { "ChordHeight" };
// The PDF height is a property of its own, so changing ChordHeight does not carry over to it.
inline const juce::Identifier ChordHeightPdf { "ChordHeightPdf" };
inline const juce::Identifier LyricFontSize { "LyricFontSize" };
inline const juce::Identifier ZoomLevel { "ZoomLevel" };
inline const juce::Identifier ColorLyricsBG { "ColorLyricsBG" };
inline const juce::Identifier ColorNotesBG { "ColorNotesBG" };
inline const juce::Identifier NotesAboveBar { "NotesAboveBar" };

// Marker label-colour schemes, the settings tree "MarkerLabelSets" ("name" and "color" are also colour-theme entries)
inline const juce::Identifier MarkerLabelSets { "MarkerLabelSets" };
inline const juce::Identifier TimeSigLabelSet { "TimeSigLabelSet" };
inline const juce::Identifier SectionLabelSet { "SectionLabelSet" };
inline const juce::Identifier ChordLabelSet { "ChordLabelSet" };
inline const juce::Identifier NoteLabelSet { "NoteLabelSet" };
// Label stands among the label sets but is not one of them; the seven names ending in "LabelSet"
// are. Code that lists the sets must leave it out.
inline const juce::Identifier Label { "Label" };
inline const juce::Identifier ExtControllersLabelSet { "ExtControllersLabelSet" };
inline const juce::Identifier WaveformLabelSet { "WaveformLabelSet" };
inline const juce::Identifier LyricLabelSet { "LyricLabelSet" };
// Since the colour theme uses color and name as well, finding one of these properties does not
// prove that a tree belongs to a label set. Check the tree's type first.
inline const juce::Identifier color { "color" };
inline const juce::Identifier name { "name" };

// Colour theme
inline const juce::Identifier UiFontName { "UiFontName" };
inline const juce::Identifier MarkerColorSchemeName { "MarkerColorSchemeName" };

// External-controller settings
inline const juce::Identifier ExtControllers { "ExtControllers" };
inline const juce::Identifier OSC_Controller { "OSC_Controller" };
inline const juce::Identifier oscEnabled { "oscEnabled" };
inline const juce::Identifier oscLV_IP { "oscLV_IP" };
// Properties of a tree that was read from XML arrive as text. A port saved as 8000 comes back as
// "8000"; casting the var to int gives 8000 again, but a test such as isInt() fails until a number
// is stored anew.
inline const juce::Identifier oscLV_Port { "oscLV_Port" };
inline const juce::Identifier oscDev_IP { "oscDev_IP" };
inline const juce::Identifier oscDev_Port { "oscDev_Port" };

// Declared with the others for the stored format's sake; nothing reads or writes them
inline const juce::Identifier SongMetaData { "SongMetaData" };
// Several of these resemble names in use, such as songBPM beside Bpm and songNameMeta beside
// songName. Choose the constant from the group of the tree at hand, and do not give these texts a
// new meaning, since they are reserved by the format.
inline const juce::Identifier bandName { "bandName" };
inline const juce::Identifier picture { "picture" };
inline const juce::Identifier songNameMeta { "songNameMeta" };
inline const juce::Identifier songBPM { "songBPM" };
inline const juce::Identifier MasterTracks { "MasterTracks" };
inline const juce::Identifier LooperNumLoops { "LooperNumLoops" };
} // namespace IDs
