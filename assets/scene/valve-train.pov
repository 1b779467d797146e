// One eye's view of the valve mechanism at one step of its turn.
//   Frame: 0..23, the model turned Frame * 15 degrees about the x axis, its top toward the viewer
//   Eye:   -1 for the left eye, +1 for the right eye
// Both eyes look straight down +z from the same height (parallel, level cameras); the composer
// crops each wide view off-centre, which gives the off-axis stereo window.
#version 3.7;

#ifndef (Frame) #declare Frame = 8; #end
#ifndef (Eye) #declare Eye = 0; #end

global_settings {
  assumed_gamma 1.0
  max_trace_level 6
  ambient_light rgb 0
}

background { rgb 0 }

#include "finishes.inc"
#include "parts.inc"

// 41 pixels per unit at the turn axis in a 384-row view: the model fills most of the height
// and still stays clear of the edges at every step of the turn.
#declare Pixels_Per_Unit = 41;
#declare Camera_Distance = 26;
#declare Focal_Length = Pixels_Per_Unit * Camera_Distance / 384;
// A shift of 60 pixels between the eyes' views at the turn axis, so nearer parts stand out of
// the screen and farther ones sink behind it by roughly a dozen pixels at most.
#declare Eye_Separation = 60 / Pixels_Per_Unit;

camera {
  perspective
  location <Eye * Eye_Separation / 2, 0, -Camera_Distance>
  direction <0, 0, Focal_Length>
  right x * image_width / image_height
  up y
}

#include "studio.inc"

object { Valve_Mechanism rotate x * (120 - 15 * Frame) }
