/*
 * Formats numbers from settings shared by the whole program: Setup replaces them all, and every
 * later MegaString call uses them.
 */
#pragma once
#include <string>
#include <vector>

// Writes a number with a step suffix ("1.23M").
class DoubleExtension {
 public:
  static void Setup(std::vector<std::string> stepCodes, int stepDigits, int startStep, int decimalDigits,
                    int lowStepDecimalDigits);
  static std::string MegaString(double input);
  static void ResetForTests();

 private:
  static inline std::vector<std::string> sStepCodes;
  // Steps above this count are written as a number in brackets.
  static inline int sStepCodesCount = 0;
  static inline int sDecimalDigits = 1;
  static inline int sLowStepDecimalDigits = 1;
  static inline int sStepDigits = 1;
  static inline int sStartStep = 1;
};
