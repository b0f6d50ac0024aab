
;; assign operator
        mov a, 0
        add a, 129
        mov r1, a
        mov a, 2
        mov @r1, a

;;;;

;; assign operator
        mov a, 1
        add a, 129
        mov r1, a
        mov a, 5
        mov @r1, a

;;;;

;; assign operator
        mov a, 2
        add a, 129
        mov r1, a
        mov a, 1
        mov @r1, a

;;;;

;; assign operator
        mov a, 0
        mov r1, 128 ;mov r1, Result
        mov @r1, a

;;;;

;; begin for

;; assign operator
                mov a, 0
                mov r1, 140 ;mov r1, Result
                mov @r1, a

;;;;
cond_34:

;; less operator
                mov a, #140 ;mov a, #Left
                mov b, a
                mov a, 3
                mov r1, a
                xor a, b
                jaz false_42
                mov a, r1
                mov a, 3
                mov b, a
                mov a, #140 ;mov a, #Left
        next_49: 
                jaz true_50
                sub a, 1
                mov r1, a
                mov a, b
                jaz false_42
                sub a, 1
                mov b, a
                mov a, r1
                jmp next_49
        true_50: 
                mov a, 1
        false_42: 
                mov r1, 141 ;mov r1, Result
                mov @r1, a

;;;;
        mov a, #141 ;mov a, #ConditionValue
        jaz end_71

;; begin if

;; == operator
                        mov a, 5
                        mov b, a
                        mov a, #140 ;mov a, #Index
                        add a, 129
                        mov r2, a
                        mov a, @r2
                        xor a, b
                        jaz equal_83
                        mov a, 255
                equal_83: 
                        add a, 1
                        mov r1, 143 ;mov r1, Result
                        mov @r1, a

;;;;
                mov a, #143 ;mov a, #ConditionValue
                jaz else_94

;; continue operator
;;;;
        else_94:
        end_if_94:
;;;; end if

;; call add
                mov a, 0
                push a
                mov a, #128 ;mov a, #total
                mov r1, 133 ;mov r1, a
                mov @r1, a
                mov a, #140 ;mov a, #Index
                add a, 129
                mov r2, a
                mov a, @r2
                mov r1, 134 ;mov r1, b
                mov @r1, a
                mov a, index_of(add)
                jmp virtual_table
        ret_117: 

;; assign operator
                mov a, #135 ;mov a, #Left
                mov r1, 128 ;mov r1, Result
                mov @r1, a

;;;;

;; ++ operator
                mov r1, 140
                add @r1, 1

;;;;
        jmp cond_34
end_71:
;;;; end for

;; begin while
cond_129: 

;; != operator
                mov a, 0
                mov b, a
                mov a, #128 ;mov a, #Left
                xor a, b
                jaz equal_136
                mov a, 1
        equal_136: 
                mov r1, 142 ;mov r1, Result
                mov @r1, a

;;;;
        mov a, #142 ;mov a, #ConditionValue
        jaz end_145

;; -- operator
                mov r1, 128
                sub @r1, 1

;;;;
        jmp cond_129
end_145: 
;;;; end while

func_154:  ;function add

;; plus
        mov a, #133 ;mov a, #Left
        mov r1, 136 ;mov r1, Result
        mov @r1, a
        mov a, #134 ;mov a, #Right
        mov r1, 136
        add @r1, a

;;;;

;; ret 
        mov a, #136 ;mov a, #RetValue
        mov r1, 135 ;mov r1, RetResult
        mov @r1, a
        pop a
        jmp virtual_table
        pop a
        jmp virtual_table
;;;; virtual table ;;;;
;;;;;;;;
virtual_table: 
        jaz ret_117  ; ret from add
        sub a, 1
        jaz func_154  ; call to add
        sub a, 1
        jaz func_0  ; call to main
        sub a, 1
