#pragma once

// One 5 ms control frame of a track, computed by its ExpressionBuffer from the
// notes, their properties, the voice defaults and the parameter curves.
struct ExpressionFrame
{
    float basePitch = 0.0f;        // Hz from the notes, 0 in rests
    float vibrato = 0.0f;          // natural logarithm of a pitch factor, 0 outside vibrato
    float pitchDeviation = 1.0f;   // 2^(cents / 1200) from the pitch deviation curve
    float vibratoEnvelope = 1.0f;  // vibrato envelope curve + 1
    float loudness = 0.0f;
    float tension = 0.0f;          // curve + the voice's default tension
    float breathiness = 0.0f;      // curve + the voice's default breathiness
    float voicing = 0.0f;
    float gender = 0.0f;           // curve + the voice's default gender

    bool operator== (const ExpressionFrame& o) const noexcept
    {
        return basePitch == o.basePitch && vibrato == o.vibrato && pitchDeviation == o.pitchDeviation
            && vibratoEnvelope == o.vibratoEnvelope && loudness == o.loudness && tension == o.tension
            && breathiness == o.breathiness && voicing == o.voicing && gender == o.gender;
    }

    bool operator!= (const ExpressionFrame& o) const noexcept { return ! operator== (o); }
};

// A frame handed to a reader, with its project time in seconds.
struct TimedExpressionFrame
{
    double time = 0.0;
    ExpressionFrame frame;
};
