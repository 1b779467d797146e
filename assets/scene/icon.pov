// The desktop icon's single view of the valve mechanism: upright, turned 30 degrees about its
// upright axis and tipped 20 degrees toward the viewer, so that the valve faces and both rows
// show, on a transparent background (render it with Output_Alpha on). The icon tool trims and scales the picture; the framing here only keeps the
// whole model inside the square, for either part.
//   Part: 0 the whole mechanism; 1 only the valves, rocker levers and their shafts, which stay
//         legible at 16 and 32 pixels, where the thin push rods and the grey cams would not
#version 3.7;

#ifndef (Part) #declare Part = 0; #end

global_settings {
  assumed_gamma 1.0
  max_trace_level 6
  ambient_light rgb 0
}

// Fully transmitting: what no camera ray hits gets alpha 0.
background { rgbt <0, 0, 0, 1> }

#include "finishes.inc"
#include "parts.inc"

#declare Camera_Distance = 26;
// The picture is this many units high and wide at the model's middle: the whole model fits.
#declare Span = 9;

camera {
  perspective
  location <0, 0, -Camera_Distance>
  direction <0, 0, Camera_Distance / Span>
  right x * image_width / image_height
  up y
}

#include "studio.inc"

// Just under the rocker levers' pivot eyes (Valve_Mechanism is moved down by Centre_Y): of the
// push rods only the balls in the levers' sockets stay.
#declare Head_Cut = Lever_Y - 0.25 - Centre_Y;

#declare Pose = transform { rotate y * 30 rotate x * -20 }

#if (Part = 0)
  object { Valve_Mechanism transform { Pose } }
#else
  intersection {
    object { Valve_Mechanism }
    plane { -y, -Head_Cut }
    transform { Pose }
  }
#end
