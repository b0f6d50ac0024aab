// Programs (nasm source, 16-bit, origin 0) that the x86 models run beside libx86emu.
// Each ends on HLT. Shift counts by CL stay below the operand width (libx86emu does not
// follow the 80386 beyond it), segment registers are not used and SP is never pushed:
// those differ on purpose (see diff_x86emu_tests.cpp).
#pragma once

namespace x86test {

// Instructions both models have: arithmetic and logic in every addressing form, shifts
// and rotates, products and quotients, exchanges, flags, calls, jumps, loops and ports.
// AND, OR and XOR take word immediates (the 8086 model has no sign-extended byte form).
inline const char* const CommonProgram = R"(
  mov sp, 0F000h
  mov ax, 1234h
  mov bx, 00F0h
  mov dx, 8001h
  mov si, 2000h
  mov di, 0100h
  mov bp, 3000h
  mov cx, 120
outer:
  push cx
  add ax, bx
  adc bx, 1357h
  sub ax, cx
  sbb dx, ax
  xor dx, strict word 5A5Ah
  or bx, strict word 0101h
  and ax, strict word 7FFFh
  mov [si], ax
  mov [bp+di+2], bx
  add byte [si+1], cl
  adc [si], dx
  sub [bp+di+2], ax
  inc word [si]
  dec bl
  neg dx
  not word [bp+di+2]
  cmp word [si], 1000h
  mov cl, al
  and cl, 15
  shl ax, cl
  rcr bx, 1
  sar dx, cl
  rol byte [si], cl
  ror word [si], 1
  rcl dx, cl
  shr bl, cl
  sal bh, 1
  mov cl, 9
  rcr bh, cl
  rol ah, cl
  mov cl, 17
  rcl word [bp+di+2], cl
  ror dx, cl
  mul bx
  imul byte [si]
  mov bx, ax
  and bx, strict word 7FFFh
  or bx, strict word 3
  cwd
  idiv bx
  xor dx, dx
  or bx, strict word 1
  div bx
  mov ah, 0
  mov bl, 7
  div bl
  mov bl, 0FDh
  idiv bl
  cbw
  imul dx
  mul byte [si+1]
  xchg ax, dx
  xchg bl, [si+3]
  xchg cx, bx
  lea di, [bx+si+40h]
  and di, strict word 00FFh
  mov bx, di
  xlatb
  lahf
  xor ah, 0C5h
  sahf
  pushf
  pop bx
  push bx
  popf
  test ax, dx
  test byte [si], 81h
  mov [1234h], ax
  mov al, [1235h]
  cmp al, 40h
  jb .below
  inc si
.below:
  cmp dx, ax
  jge .notless
  dec si
.notless:
  jp .parity
  add si, 2
.parity:
  jo .over
  js .over
  jle .over
  ja .over
.over:
  and si, strict word 2FFFh
  call sub1
  out 20h, al
  mov dx, 300h
  out dx, ax
  in al, 21h
  in ax, dx
  out dx, al
  aaa
  mov cx, 3
.inner:
  add ax, cx
  loop .inner
  stc
  cmc
  cld
  cli
  sti
  clc
  adc ax, 0
  sbb al, 1
  pop cx
  dec cx
  jz done
  jmp outer
done:
  hlt
sub1:
  push bp
  mov bp, sp
  add ax, [bp+2]
  pop bp
  ret
)";

// Instructions only Cpu80x86 has: string instructions with and without repetition, PUSH
// of an immediate, decimal adjustments, POP and PUSH of memory, RET n, JCXZ and the
// conditional loops, the byte form 82h and sign-extended immediates.
inline const char* const Extended80x86Program = R"(
  mov sp, 0F000h
  mov cx, 60
  mov ax, 0
outer:
  push cx
  mov si, 2000h
  mov di, 2100h
  mov cx, 20
  cld
  rep movsb
  mov cx, 8
  std
  rep stosw
  cld
  lodsb
  lodsw
  movsw
  stosb
  mov si, 2000h
  mov di, 2100h
  mov cx, 16
  repe cmpsb
  mov di, 2100h
  mov cx, 40
  repne scasb
  cmpsw
  scasw
  push 1234h
  push -2
  pop bx
  pop dx
  add al, bl
  daa
  sub al, dl
  das
  add al, 8
  aaa
  sub al, 9
  aas
  mov al, bl
  aam
  aad
  sub bx, byte -3
  cmp dx, byte 7Fh
  adc ax, byte 1
  db 82h, 0C0h, 05h
  db 82h, 0EBh, 03h
  push word [2000h]
  pop word [2002h]
  xchg ax, si
  push ax
  call sub2
  mov cx, 0
  jcxz .zero
  nop
.zero:
  mov cx, 5
.l1:
  cmp ax, 1
  loopnz .l1
  mov cx, 4
.l2:
  cmp ax, ax
  loopz .l2
  pop cx
  loop outer
  hlt
sub2:
  add ax, 3
  ret 2
)";

}  // namespace x86test
