#pragma once

#include "models/ExactBeatGrid.h"
#include "models/ExactBeatTimes.h"
#include "models/TimeSignature.h"

#include <optional>
#include <vector>

/*  Turning analysed beat times into the song's exact beat grid.

    Analysed beats cover only the stretch of the song where beats were found. extendBeatTimes pads
    them with extrapolated beats so that the grid reaches before 0 s and past the song end;
    estimateBarPhase finds how many beats make a bar and which beat is the downbeat, from the beats
    where chords change; buildExactBeatGrid lays bars over the padded beats, following the song's
    time signatures from the second one on.

    All of these are pure functions of their arguments and may run on any thread.
*/

/** The shortest beat period used for extrapolated beats: one spectrogram hop of the beat network
    (128 samples at 11025 Hz), so beats closer than that never pad with a near-zero period.
*/
constexpr double minimumExtrapolationPeriod = 128.0 / 11025.0;

/** Extrapolated beats added beyond the song on either side, at least. */
constexpr int extrapolatedBeatsBeyondSong = 16;

/** Pads analysed beat times (seconds, strictly increasing, finite) with beats at the first beat
    period before the first beat down to below 0 s and at the last period after the last beat until
    past the song length (seconds), with 16 more on each side. The analysed range of the result is
    the given beats. Nothing for fewer than 2 beats, beats that are not finite or not strictly
    increasing, or when the padded list would not fit the grid's 31-bit beat indices.
*/
ExactBeatTimes::Ptr extendBeatTimes (const std::vector<double>& beatTimes, double songLengthSeconds);

/** The beats that hold audio of a song of `sampleCount` samples: from 0 s up to, not including, its
    end. A grid padded by extendBeatTimes runs on before and after the song; analyses of the song's
    audio leave those beats out. Nothing for a sample rate not above 0.
*/
std::vector<double> beatsWithinSong (const std::vector<double>& beats, size_t sampleCount, int sampleRate);

/** Chooses the beats per bar among the allowed values (1 .. 16, in order of preference) and the
    downbeat phase from hint times (chord changes) and, when given, the beat network's downbeat
    strengths (one per beat).

    Chord changes: every hint is moved to its nearest beat, and for each candidate the spacings
    between consecutive hint beats are summed per beat-in-bar; the candidate scores how much its
    sums gather on one beat-in-bar (the largest sum's share above the even share, scaled to 0 .. 1).
    Downbeats: where the network hears the bar (its best contrast, see chooseMetreFromDownbeats, at
    least minimumDownbeatContrast), each candidate adds its own contrast times
    downbeatContrastWeight; a candidate with too few beats for the network to judge adds nothing.
    The candidate with the highest sum wins (the first on a tie), so a clear pattern of chord
    changes is not overruled by a network that hears three and four beats to the bar almost alike,
    and a clear downbeat outweighs a few changes heard a beat early or late.

    The phase is the beat-in-bar where the chosen candidate's sums are largest when one beat-in-bar
    has the largest sum alone; otherwise the network's downbeat for that candidate when it took
    part, else the first of the largest sums (0 without hints).

    The second hints (section starts) are accepted for the callers' sake and do not take part in
    the choice. A candidate of 1 has a single position and so no phase to prefer: it scores 0.
    Allowed values outside 1 .. 16 are ignored; with none left the result is 0 and nothing else
    is written.

    barStarts, when given, receives phase, phase + m, phase + 2m, ... below numBeats; phase, when
    given, receives the chosen phase.
*/
int estimateBarPhase (const double* beatTimes, int numBeats, const std::vector<double>& firstHintTimes,
                      const std::vector<double>& secondHintTimes, const std::vector<int>& allowedBeatsPerBar,
                      std::vector<int>* barStarts, int* phase, const float* downbeatStrengths = nullptr);

/** The beat network's own view of the bar: how strongly it hears a downbeat at each beat (one value
    per beat, 0 .. 1). For every allowed value m, the beats are grouped by their place in a bar of m
    (index modulo m) and the group with the highest mean strength is the downbeat; its lead over the
    mean of the other groups is the contrast. The value with the largest contrast wins (the first on
    a tie). A network that hears no bars gives small contrasts everywhere, so below
    minimumDownbeatContrast the chord changes choose alone (estimateBarPhase).
*/
struct DownbeatMetre
{
    int beatsPerBar = 0;
    int phase = 0;
    double contrast = 0.0;
};

DownbeatMetre chooseMetreFromDownbeats (const float* downbeatStrengths, int numBeats,
                                        const std::vector<int>& allowedBeatsPerBar);

/** The smallest best contrast at which the beat network's downbeats take part in choosing the bar. */
constexpr double minimumDownbeatContrast = 0.06;

/** How much a candidate's downbeat contrast counts beside its chord-change score (0 .. 1) when
    estimateBarPhase weighs the two: a contrast of 0.1 counts as much as a score of 0.8.
*/
constexpr double downbeatContrastWeight = 8.0;

/** estimateBarPhase over a whole list of beat times, without the phase output. */
int estimateBarPhaseForBeats (const std::vector<double>& beatTimes, const std::vector<double>& firstHintTimes,
                              const std::vector<double>& secondHintTimes, const std::vector<int>& allowedBeatsPerBar,
                              std::vector<int>& barStarts, const std::vector<float>* downbeatStrengths = nullptr);

/** Lays bars over padded beat times.

    The analysed beats decide the beats per bar and the downbeat (estimateBarPhase with the hints
    and allowed values); the first bar starts at the last bar line before 0 s that the padded beats
    allow (an incomplete first bar when fewer beats precede it), with the estimated numerator and
    the first time signature's beat unit. Every further time signature starts a bar at the beat
    nearest to its start time, cutting the bar before it short. The grid ends at the first beat
    after the song length (or the last analysed beat, if later), so its last bar is usually
    incomplete.

    Nothing when the beats are missing or hold fewer than 2 analysed beats, when the allowed list or
    the time signatures are empty, when an allowed value or numerator lies outside 1 .. 16 or a
    beat unit is not 2, 4, 8 or 16, or when two time signatures (or the first bar line and a time
    signature) fall on the same beat or out of order.
*/
ExactBeatGrid::Ptr buildExactBeatGrid (ExactBeatTimes::Ptr beatTimes, const std::vector<double>& firstHintTimes,
                                       const std::vector<double>& secondHintTimes,
                                       const std::vector<int>& allowedBeatsPerBar,
                                       const std::vector<TimeSignature>& timeSignatures, double songLengthSeconds,
                                       const std::vector<float>* downbeatStrengths = nullptr);
