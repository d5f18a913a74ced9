/*
 * Spreads one block's parameter snapshot over the per-stage parameter structs. Each value is read
 * as raw, on (above 0.5), index (truncated) or proportion (clamped to 0–1).
 */
#include "processor/ParameterSnapshot.h"

StageParams stageParamsFrom (const ParameterSnapshot& p) noexcept
{
    StageParams s;
    // The aggregate initialisers follow the member order declared in StageParams, so the fields
    // here must stay in that order.
    s.input = { p.index (Param::venue), p.on (Param::popfilter), p.proportion (Param::antipoppct), p[Param::inputgain],
                p.on (Param::cupped) };
    // Mic and pop filter feed both the tone and enhancer stages, and eqon and eqpct also feed
    // both. The last member holds the three feedback-frequency indices.
    s.tone = { p.index (Param::mic), p.on (Param::popfilter),
               p.on (Param::eqon),   p.proportion (Param::eqpct),
               p[Param::eqlow],      p[Param::eqmid],
               p[Param::eqhigh],     { p.index (Param::fbfreq1), p.index (Param::fbfreq2), p.index (Param::fbfreq3) } };
    s.saturation = { p.proportion (Param::satpct), p.index (Param::mixmode) };
    s.transient = { p[Param::transientband], p.proportion (Param::transientsnap), p.proportion (Param::transientsmooth),
                    p.proportion (Param::transientceiling) };
    s.dynamics = { p.index (Param::lookahead), p.proportion (Param::dynpct) };
    s.enhancers = { p.index (Param::mic),        p.on (Param::popfilter),         p.on (Param::eqon),
                    p.proportion (Param::eqpct), p.proportion (Param::makeuppct), p.proportion (Param::subharmpct),
                    p.on (Param::adaptivehit) };
    s.width = { p.index (Param::mixmode), p.proportion (Param::widpct) };
    s.space.live = { p[Param::revlivedecay], p[Param::revlivepredelay], p[Param::revlivedamping],
                     p[Param::revlivelowcut], p[Param::revlivehicut] };
    s.space.flavour = { p[Param::revflavourdecay], p[Param::revflavourpredelay], p[Param::revflavourdamping],
                        p[Param::revflavourlowcut], p[Param::revflavourhicut] };
    // The live duck is clamped to a proportion, while the flavour duck is passed as its raw value.
    s.space.duckLive = p.proportion (Param::revducklive);
    s.space.duckFlavour = p[Param::revduckflavour];
    s.space.amount = p.proportion (Param::revpct);
    s.output.target = p.index (Param::outputtarget);
    s.output.loudnessMeter = p.on (Param::loudnessmeter);
    s.output.loudnessMatch = p.on (Param::loudnessmatch);
    s.output.autoGain = p.on (Param::autogain);
    s.output.dynamicsOn = p.on (Param::dynamicson);
    s.output.outputGainDb = p[Param::outputgain];
    // Pad and speaker are choice indices, while outputGainDb above is the raw value.
    s.output.pad = p.index (Param::output);
    s.output.speaker = p.index (Param::speaker);
    s.output.limiterOn = p.on (Param::limiteron);
    s.output.limiterCeilingDb = p[Param::limiterceiling];
    s.output.limiterAmount = p.proportion (Param::limpct);
    return s;
}
