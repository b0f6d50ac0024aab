# Runs CpuArm7 test programs on the unicorn engine's ARMv4T core (TI925T), the reference
# processor of the execution comparison. Input: one program per line,
#   R0..R14 (15 hex words)  NZCV (hex nibble)  end address (hex)  memory (4096 hex digits)
# with the code at address 0. Output: one line per program,
#   R0..R14  NZCV  memory after the run
# in the same notation. Usage: python3 unicorn_run.py programs.txt
import sys

from unicorn import Uc, UC_ARCH_ARM, UC_MODE_ARM
from unicorn.arm_const import UC_CPU_ARM_TI925T, UC_ARM_REG_CPSR, UC_ARM_REG_PC
from unicorn import arm_const

REGISTERS = [getattr(arm_const, "UC_ARM_REG_R%d" % i) for i in range(13)] + [arm_const.UC_ARM_REG_SP,
                                                                             arm_const.UC_ARM_REG_LR]


def run(line):
    parts = line.split()
    regs = [int(x, 16) for x in parts[0:15]]
    flags = int(parts[15], 16)
    end = int(parts[16], 16)
    memory = bytes.fromhex(parts[17])
    uc = Uc(UC_ARCH_ARM, UC_MODE_ARM)
    uc.ctl_set_cpu_model(UC_CPU_ARM_TI925T)
    uc.mem_map(0, 0x1000)
    uc.mem_write(0, memory)
    for reg, value in zip(REGISTERS, regs):
        uc.reg_write(reg, value)
    uc.reg_write(UC_ARM_REG_CPSR, flags << 28 | 0xD3)  # supervisor mode, interrupts off
    uc.emu_start(0, end)
    after = [uc.reg_read(r) & 0xFFFFFFFF for r in REGISTERS]
    pc = uc.reg_read(UC_ARM_REG_PC)
    if pc != end:
        return "stopped at %08X" % pc
    return " ".join("%08X" % v for v in after) + " %X " % (uc.reg_read(UC_ARM_REG_CPSR) >> 28) + \
        bytes(uc.mem_read(0, 2048)).hex().upper()


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            if line.strip():
                print(run(line))


main()
